// The thin volume slider of the volume rows and the master-volume popover: a 4 px track, the filled
// share and a pill knob centred on the fill's end (half of it past the track at either end), all on
// the item's middle line. A press alone changes nothing; a click and every pointer move while pressed
// report the pointer's share of the width, clamped to 0..1, through `moved`, also when it equals the
// current value. The slider never writes `value` itself: the host stores the reported value, which
// moves fill and knob. Inner object names are the slider's own followed by "Area", "Fill" and "Knob".
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: slider
    property real value: 0
    property real knobWidth: 16
    // The window's platform flags: before ui-ready the cursor shows the grab hands.
    property Platform platform: null
    property int readyCursor: Qt.PointingHandCursor

    // The value as drawn, kept to 0..1 (NaN counts 0).
    readonly property real shown: SliderGeometry.share(value, 0, 1)
    readonly property real middle: height / 2

    signal moved(real value)

    function valueAt(pointerX: real): real {
        const v = width > 0 ? pointerX / width : 0
        return v > 1 ? 1 : v > 0 ? v : 0
    }

    implicitHeight: 28

    Rectangle {
        y: slider.middle - 2; width: slider.width; height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Rectangle {
        objectName: slider.objectName + "Fill"
        y: slider.middle - 2; width: slider.shown * slider.width; height: 4
        radius: 2
        color: Qt.alpha(Theme.lightAccent, 0.45)
    }
    DropShadow {
        anchors.fill: knob
        source: knob
        radius: 3
        samples: 7
        color: "#4C000000"
    }
    Rectangle {
        id: knob
        objectName: slider.objectName + "Knob"
        x: SliderGeometry.thumbX(slider.shown * slider.width, width); y: slider.middle - 6
        width: slider.knobWidth; height: 12
        radius: 6
        color: Theme.lightAccent
        SheenBorder { anchors.fill: parent; radius: 6 }
    }
    MouseArea {
        objectName: slider.objectName + "Area"
        anchors.fill: parent
        // A drag stays the slider's, also inside a scrolling column.
        preventStealing: true
        cursorShape: slider.platform && slider.platform.uiReady ? slider.readyCursor
                   : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPositionChanged: (mouse) => { if (pressed) slider.moved(slider.valueAt(mouse.x)) }
        onClicked: (mouse) => slider.moved(slider.valueAt(mouse.x))
    }
}
