// The band filter of the loaded sample: two round handles on a slim track that stands for 20 Hz to
// 20 kHz on a logarithmic scale (a handle at fraction x is 20 Hz x 1000^x; the window does that
// conversion), with ticks at 100 Hz, 1 kHz and 10 kHz. What lies between the handles passes. Below the
// track: the range as text, a hint, and Reset while a cut is active.
//
// Dragging: a press alone does nothing; after 2 px of horizontal movement the nearer handle is taken
// (or, when both are about as near, the one in the direction of the movement), and every further move
// adds the pointer's movement since the last one, kept inside 0..1 and at least an octave from the other
// handle. A released handle within 0.02 of its end snaps to the end, where it is off. The editor never
// writes its values itself: it reports them through lowMoved / highMoved for the host to store, then
// valuesEdited.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: editor
    property real lowValue: 0
    property real highValue: 1
    property bool isBypassed: true
    property bool interactive: true
    property string rangeText: "Off - Off"
    property Platform platform: null

    signal lowMoved(real value)
    signal highMoved(real value)
    signal valuesEdited()
    signal resetRequested()

    // One octave on the 20 Hz x 1000^x scale.
    readonly property real minimumGap: 0.100343
    readonly property real trackWidth: width - 22
    readonly property real lowX: clamp01(lowValue) * trackWidth
    readonly property real highX: clamp01(highValue) * trackWidth
    // The handle being dragged: -1 none, 0 low, 1 high.
    property int dragHandle: -1
    property real dragLastX: 0
    property real pressX: 0

    function clamp01(v: real): real { return v > 1 ? 1 : v > 0 ? v : 0 }

    function pointerMoved(mx: real) {
        if (dragHandle === -1) {
            if (Math.abs(mx - pressX) < 2) return
            const toLow = Math.abs(pressX - lowX)
            const toHigh = Math.abs(pressX - highX)
            if (Math.abs(toLow - toHigh) >= 4)
                dragHandle = toLow >= toHigh ? 1 : 0
            else
                dragHandle = mx >= pressX ? 1 : 0
            dragLastX = mx
            return
        }
        const delta = (mx - dragLastX) / trackWidth
        if (dragHandle === 1)
            highMoved(Math.max(Math.min(highValue + delta, 1), lowValue + minimumGap))
        else
            lowMoved(Math.max(Math.min(lowValue + delta, highValue - minimumGap), 0))
        dragLastX = mx
        valuesEdited()
    }

    function pointerReleased() {
        if (dragHandle === 0 && !(lowValue > 0.02)) {
            lowMoved(0)
            valuesEdited()
        } else if (dragHandle === 1 && !(highValue < 0.98)) {
            highMoved(1)
            valuesEdited()
        }
        dragHandle = -1
    }

    implicitHeight: 88

    component FilterHandle: Item {
        id: handle
        property real centre: 0
        property bool cutting: false
        x: centre - 9; y: 7
        width: 18; height: 18
        DropShadow {
            anchors.fill: disc
            source: disc
            verticalOffset: 1
            radius: 2
            samples: 5
            color: "#3F000000"
        }
        Rectangle {
            id: disc
            objectName: handle.objectName + "Disc"
            anchors.fill: parent
            radius: 9
            border.width: 2
            border.color: Theme.amber
            color: handle.cutting ? Theme.amber : Theme.cardSurface
        }
    }

    // The handle row.
    Item {
        id: track
        objectName: "filterTrack"
        x: 11; y: 0
        width: editor.trackWidth; height: 44

        Rectangle {
            y: 14; width: track.width; height: 4
            radius: 2
            color: Qt.alpha(Theme.lightAccent, 0.35)
        }
        Repeater {
            model: [{ label: "100", fraction: 0.23299 }, { label: "1k", fraction: 0.56633 },
                    { label: "10k", fraction: 0.89965 }]
            delegate: Rectangle {
                required property var modelData
                objectName: "filterTick" + modelData.label
                x: track.width * modelData.fraction - 0.5; y: 11
                width: 1; height: 10
                color: Qt.alpha(Theme.mutedText, 0.5)
                Text {
                    x: -12; y: 13
                    width: 25
                    text: parent.modelData.label
                    font.pixelSize: 9
                    color: Theme.mutedText
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
        Rectangle {
            objectName: "filterBand"
            x: editor.lowX; y: 14
            width: Math.max(editor.highX - editor.lowX, 0); height: 4
            radius: 2
            color: Theme.amber
        }
        FilterHandle {
            objectName: "filterLowHandle"
            centre: editor.lowX
            cutting: editor.lowValue > 0.02
        }
        FilterHandle {
            objectName: "filterHighHandle"
            centre: editor.highX
            cutting: !(editor.highValue >= 0.98)
        }
        MouseArea {
            objectName: "filterArea"
            anchors.fill: parent
            enabled: editor.interactive
            preventStealing: true
            cursorShape: editor.platform && editor.platform.uiReady ? Qt.PointingHandCursor
                       : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: (mouse) => {
                editor.pressX = mouse.x
                editor.dragHandle = -1
            }
            onPositionChanged: (mouse) => { if (pressed) editor.pointerMoved(mouse.x) }
            onReleased: editor.pointerReleased()
            onCanceled: editor.pointerReleased()
        }
    }

    // The info row.
    RowLayout {
        y: 44
        width: editor.width; height: 44
        spacing: 8

        Item {
            Layout.preferredWidth: 12; Layout.minimumWidth: 12; Layout.fillHeight: true
            SvgIcon { y: 16; width: 12; height: 12; glyph: "slider-rings"; tint: Theme.amber }
        }
        Text {
            objectName: "filterRangeText"
            Layout.fillHeight: true
            text: editor.rangeText
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Theme.primaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        EditorHint {
            objectName: "filterHint"
            Layout.fillWidth: true; Layout.fillHeight: true
            idleText: "Drag the handles to cut the lows or the highs of your sample"
            activeText: "Only what lies between the handles reaches Nimbral"
            active: !editor.isBypassed
        }
        Item {
            Layout.preferredWidth: 52; Layout.minimumWidth: 52; Layout.fillHeight: true
            AmberResetButton {
                objectName: "filterReset"
                y: 11
                shown: !editor.isBypassed
                interactive: editor.interactive
                onActivated: editor.resetRequested()
            }
        }
    }
}
