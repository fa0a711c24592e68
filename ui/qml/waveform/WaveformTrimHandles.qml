// The two handles of a time selection over the waveform: a line at each end with a round knob. Dragging
// a handle moves that end; holding the pointer far above or below the waveform slows the handle down for
// fine work; a short click seeks inside the selection; releasing an end close to the beginning or the
// end of the sound snaps it there. The layer covers the waveform's drawing area.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: layer
    property real selectionStart: 0
    property real selectionEnd: 1
    // Smallest selection as a fraction of the length.
    property real minSpan: 0
    property color color: Theme.amber
    property bool editable: true
    property Platform platform: null

    signal seek(real position)
    // An end moved to this fraction; the host stores it and it returns through the properties above.
    signal startMoved(real start)
    signal endMoved(real end)
    signal selectionChanged()

    // The handle being dragged: -1 none, 0 start, 1 end.
    property int dragHandle: -1
    property real dragLastX: 0
    property real pressX: 0
    property real pressY: 0
    property real pointerY: 0
    // How much of the pointer's horizontal motion reaches the handle: 1 inside a 10 px band around the
    // waveform, then less the farther the pointer is above or below it, never under 0.1.
    readonly property real dragScale: {
        const beyond = pointerY < -10 ? -10 - pointerY : pointerY > height + 10 ? pointerY - (height + 10) : 0
        return beyond > 0 ? Math.max(0.1, 1 / (1 + 0.04 * beyond)) : 1
    }
    readonly property bool fineDrag: pointer.pressed && dragScale < 0.95

    readonly property real startLineX: Math.max(1.5, Math.min(width * selectionStart, width - 1.5))
    readonly property real endLineX: Math.max(1.5, Math.min(width * selectionEnd, width - 1.5))
    readonly property real startKnobX: Math.max(8, Math.min(width * selectionStart, width - 8))
    readonly property real endKnobX: Math.max(8, Math.min(width * selectionEnd, width - 8))

    // A handle: the line at its end of the selection with the knob in the middle of the height. (An
    // inline component sees only its own properties.)
    component HandleLine: Rectangle {
        id: line
        property real lineX: 0
        property real knobX: 0
        property bool dragged: false
        property bool fine: false
        readonly property real knobSize: dragged ? 16 : 12
        x: lineX - 1.5
        width: 3
        radius: 1.5

        DropShadow {
            anchors.fill: knob
            source: knob
            radius: 2
            samples: 5
            color: "#4C000000"
        }
        Rectangle {
            id: knob
            objectName: line.objectName + "Knob"
            x: line.knobX - line.lineX + 1.5 - line.knobSize / 2
            y: line.height / 2 - line.knobSize / 2
            width: line.knobSize; height: line.knobSize
            radius: line.knobSize / 2
            color: line.dragged && line.fine ? Theme.primaryText : line.color
        }
    }

    HandleLine {
        objectName: "trimStartLine"
        height: layer.height
        color: layer.color
        lineX: layer.startLineX
        knobX: layer.startKnobX
        dragged: layer.dragHandle === 0
        fine: layer.fineDrag
    }
    HandleLine {
        objectName: "trimEndLine"
        height: layer.height
        color: layer.color
        lineX: layer.endLineX
        knobX: layer.endKnobX
        dragged: layer.dragHandle === 1
        fine: layer.fineDrag
    }

    function dragStep(mx: real) {
        const delta = (mx - dragLastX) * dragScale / width
        if (dragHandle === 0)
            startMoved(Math.max(0, Math.min(selectionStart + delta, selectionEnd - minSpan)))
        else
            endMoved(Math.max(selectionStart + minSpan, Math.min(selectionEnd + delta, 1)))
        dragLastX = mx
        selectionChanged()
    }

    function pointerMoved(mx: real, my: real) {
        pointerY = my
        if (dragHandle !== -1) {
            dragStep(mx)
            return
        }
        if (Math.abs(mx - pressX) < 2) return
        const toStart = Math.abs(pressX - startKnobX)
        const toEnd = Math.abs(pressX - endKnobX)
        // A press far from both knobs never starts a drag.
        if (toStart > 24 && toEnd > 24) return
        // Two knobs about equally near (on top of each other): the direction of the motion decides.
        if (Math.abs(toStart - toEnd) >= 4)
            dragHandle = toStart >= toEnd ? 1 : 0
        else
            dragHandle = mx >= pressX ? 1 : 0
        dragLastX = mx
    }

    // Ends a drag; a release (not a cancel) that never became a drag is a click and seeks.
    function pointerReleased(mx: real, my: real, cancelled: bool) {
        if (!cancelled && dragHandle === -1 && Math.abs(mx - pressX) < 8 && Math.abs(my - pressY) < 8)
            seek(Math.max(selectionStart, Math.min(mx / width, selectionEnd)))
        if (dragHandle === 0 && selectionStart < minSpan * 0.5) {
            startMoved(0)
            selectionChanged()
        } else if (dragHandle === 1 && selectionEnd > 1 - minSpan * 0.5) {
            endMoved(1)
            selectionChanged()
        }
        dragHandle = -1
    }

    MouseArea {
        id: pointer
        objectName: "trimArea"
        anchors.fill: parent
        enabled: layer.editable
        preventStealing: true
        cursorShape: layer.platform && layer.platform.uiReady ? Qt.PointingHandCursor
                   : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: (mouse) => {
            layer.pressX = mouse.x
            layer.pressY = mouse.y
            layer.pointerY = mouse.y
            layer.dragHandle = -1
        }
        onPositionChanged: (mouse) => { if (pressed) layer.pointerMoved(mouse.x, mouse.y) }
        onReleased: (mouse) => layer.pointerReleased(mouse.x, mouse.y, false)
        onCanceled: layer.pointerReleased(layer.pressX, layer.pressY, true)
    }
}
