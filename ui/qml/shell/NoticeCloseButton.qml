// The round close button of the notices: a cross on a tint that fades in while hovered.
import QtQuick
import Nimbral

Rectangle {
    id: button
    property color crossTint: "#90A39F"
    property int crossSize: 10
    signal clicked()

    radius: width / 2
    color: mouse.containsMouse ? Qt.rgba(0x90 / 255, 0xA3 / 255, 0x9F / 255, 0.15) : "transparent"
    Behavior on color { ColorAnimation { duration: 120 } }

    SvgIcon {
        glyph: "cross"
        tint: button.crossTint
        width: button.crossSize; height: button.crossSize
        anchors.centerIn: parent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
