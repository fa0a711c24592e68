// A 1-px border drawn with a vertical gradient (by default the shared sheen: light top, darker bottom).
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: sheen
    property real radius: 0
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
    Rectangle {
        id: fill
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0; color: sheen.topColor }
            GradientStop { position: 1; color: sheen.bottomColor }
        }
    }
    OpacityMask {
        anchors.fill: parent
        source: fill
        maskSource: ring
    }
}
