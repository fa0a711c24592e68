// The dashed "Save Current" card at the head of the saved presets: a click asks to save the current
// settings or chain as a preset. Hovering lifts its background and its dashed outline.
import QtQuick
import Nimbral

Rectangle {
    id: card
    signal clicked()

    height: CardLayout.cardHeight
    radius: Theme.panelRadius
    color: Qt.alpha(Theme.cardSurface, touch.containsMouse ? 0.7 : 0.5)
    Behavior on color { ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }

    DashedFrame {
        anchors.fill: parent
        radius: Theme.panelRadius
        strokeWidth: 2
        dashPattern: [3, 1.5]
        strokeColor: Qt.alpha(Theme.lightAccent, touch.containsMouse ? 0.55 : 0.35)
        Accessible.role: Accessible.Graphic
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: card.clicked()
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 6
        Text {
            width: parent.width
            text: "+"
            font.pixelSize: 24
            font.weight: 300
            color: Theme.lightAccent
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: "Save Current"
            font.pixelSize: Theme.bodySize
            font.weight: 700
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
