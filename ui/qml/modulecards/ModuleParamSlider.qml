// The slider of a module parameter with a range: a thin track, the filled share up to the value and a
// pill thumb centred on the fill's end (10 px past the track at either end), 20 px tall and as wide
// as the row. Every move while pressed, and the click at release, send the value under the pointer
// (linear over the track, clamped to the range, not snapped: the controller snaps it); the thumb always
// shows the value the row holds.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: slider
    objectName: "paramSlider"
    property Item row: null
    property Platform platform: null

    readonly property real minimum: row ? row.min : 0
    readonly property real maximum: row ? row.max : 0
    readonly property real fraction: SliderGeometry.share(row ? row.value : 0, minimum, maximum)
    readonly property real fillWidth: width * fraction

    // The value under a pointer x: the upper bound first, then the lower one.
    function valueAt(pointerX: real): real {
        let v = pointerX / width * (maximum - minimum) + minimum
        if (v > maximum) v = maximum
        if (!(v > minimum)) v = minimum
        return v
    }
    function report(pointerX: real) {
        if (row && width > 0) row.send(valueAt(pointerX))
    }

    height: 20

    Rectangle {
        y: 7; width: slider.width; height: 6
        radius: Theme.trackRadius
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Rectangle {
        objectName: "paramSliderFill"
        y: 7; width: slider.fillWidth; height: 6
        radius: Theme.trackRadius
        color: Qt.alpha(Theme.lightAccent, 0.45)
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
        objectName: "paramSliderThumb"
        x: SliderGeometry.thumbX(slider.fillWidth, width); y: 3
        width: 20; height: 14
        radius: 7
        color: Theme.lightAccent
        SheenBorder { anchors.fill: parent; radius: 7 }
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        cursorShape: slider.platform && slider.platform.uiReady ? Qt.PointingHandCursor
                   : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPositionChanged: (mouse) => { if (pressed) slider.report(mouse.x) }
        onClicked: (mouse) => slider.report(mouse.x)
    }
}
