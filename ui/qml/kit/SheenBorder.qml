// A 1-px border drawn with a two-stop linear gradient: by default the shared sheen, top to bottom from a
// light top edge to a darker bottom one. `angle` turns the gradient (CSS convention, AngledGradient);
// `topColor` is the colour at its start and `bottomColor` the one at its end.
import QtQuick
import Nimbral

Item {
    id: sheen
    property real radius: 0
    property real angle: 180
    property color topColor: Qt.rgba(1, 1, 1, 0.35)
    property color bottomColor: Qt.rgba(0, 0, 0, 0.18)

    Rectangle {
        id: ring
        anchors.fill: parent
        radius: sheen.radius
        color: "transparent"
        border.width: 1
        border.color: "white"
        visible: false
    }
    AngledGradient {
        anchors.fill: parent
        source: ring
        angle: sheen.angle
        gradient: Gradient {
            GradientStop { position: 0; color: sheen.topColor }
            GradientStop { position: 1; color: sheen.bottomColor }
        }
    }
}
