// A single-colour icon from the resources painted with a gradient instead of one tint. `angle` follows
// the CSS convention: 90 runs left to right, 180 top to bottom, 135 from the top-left corner to the
// bottom-right one.
import QtQuick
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

    Image {
        id: picture
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(64, 64)
        smooth: true
        visible: false
    }
    AngledGradient {
        anchors.fill: parent
        source: picture
        gradient: icon.gradient
        angle: icon.angle
    }
}
