// A single-colour icon from the resources painted with a gradient instead of one tint. `angle` follows
// the CSS convention: 90 runs left to right, 180 top to bottom, 135 from the top-left corner to the
// bottom-right one.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: icon
    property string glyph: "circle"
    property url source: "qrc:/qt/qml/Nimbral/icons/" + glyph + ".svg"
    property Gradient gradient: Gradient {
        GradientStop { position: 0; color: Theme.accent }
        GradientStop { position: 1; color: Theme.violet }
    }
    property real angle: 90

    // The gradient line through the centre, long enough that its ends touch the far corners.
    readonly property real radians: angle * Math.PI / 180
    readonly property real halfLength: (Math.abs(width * Math.sin(radians)) + Math.abs(height * Math.cos(radians))) / 2
    readonly property real dx: Math.sin(radians) * halfLength
    readonly property real dy: -Math.cos(radians) * halfLength

    Image {
        id: picture
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(64, 64)
        smooth: true
        visible: false
    }
    LinearGradient {
        anchors.fill: parent
        source: picture
        gradient: icon.gradient
        start: Qt.point(icon.width / 2 - icon.dx, icon.height / 2 - icon.dy)
        end: Qt.point(icon.width / 2 + icon.dx, icon.height / 2 + icon.dy)
    }
}
