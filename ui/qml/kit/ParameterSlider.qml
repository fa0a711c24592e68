// The horizontal slider of the Dreamscape parameter rows and of the Custom page's Duration row: a thin
// track, the filled share up to the value and a pill thumb centred on the fill's end (overhanging the
// track by half its width at either end), 22 px tall and as wide as the item (the track width).
//
// A press alone changes nothing; every pointer move while pressed, and the click at release, report the
// value under the pointer (linear over the track, clamped to the range, no steps) through `moved`, also
// when it equals the current one. The slider never writes `value` itself, so the host's binding on it
// survives: the host stores the reported value, which moves the slider. A value written from outside
// reports nothing. While `locked` the pointer does nothing.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: slider
    property real value: 0
    property real minimum: 0
    property real maximum: 100
    property bool locked: false
    property color fillColor: Qt.alpha(Theme.lightAccent, 0.45)
    property color thumbColor: Theme.lightAccent
    // The window's platform flags; while ui-ready is false the cursor shows the grab hand.
    property Platform platform: null

    readonly property real trackWidth: width
    readonly property real fraction: SliderGeometry.share(value, minimum, maximum)
    readonly property real fillWidth: trackWidth * fraction

    signal moved(real value)

    // The value under a pointer x: the upper bound first, the lower bound last, so a range whose
    // minimum lies above its maximum always gives the minimum (and so does an unusable width).
    function valueAt(pointerX: real): real {
        let v = minimum + pointerX / trackWidth * (maximum - minimum)
        if (v > maximum) v = maximum
        if (!(minimum < v)) v = minimum
        return v
    }

    implicitWidth: 200
    height: 22

    Rectangle {
        y: 8; width: slider.trackWidth; height: 6
        radius: Theme.trackRadius
        color: Qt.rgba(1, 1, 1, 0.12)
        // The track's inset shadow, cast from above by a pixel and blurred over three.
        Rectangle {
            anchors.fill: parent
            radius: Theme.trackRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.35) }
                GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.08) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
            }
        }
    }
    Rectangle {
        objectName: "sliderFill"
        y: 8; width: slider.fillWidth; height: 6
        radius: Theme.trackRadius
        color: slider.fillColor
    }
    DropShadow {
        anchors.fill: thumb
        source: thumb
        verticalOffset: 1
        radius: 3
        samples: 7
        color: Qt.rgba(0, 0, 0, 63 / 255)
    }
    Rectangle {
        id: thumb
        objectName: "sliderThumb"
        x: SliderGeometry.thumbX(slider.fillWidth, width); y: 4
        width: 20; height: 14
        radius: 7
        color: slider.thumbColor
        SheenBorder { anchors.fill: parent; radius: 7 }
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        enabled: !slider.locked
        // A drag of the thumb stays the slider's, also inside a scrolling column.
        preventStealing: true
        cursorShape: slider.platform && slider.platform.uiReady ? Qt.PointingHandCursor
                   : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPositionChanged: (mouse) => { if (pressed) slider.moved(slider.valueAt(mouse.x)) }
        onClicked: (mouse) => slider.moved(slider.valueAt(mouse.x))
    }
}
