// The large "Roll Seed" button of the empty chain: the accent gradient over a violet glow, brightened
// under the pointer (cross-faded over 200 ms) and drawn at 0.9 opacity, glow included, while pressed.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: button
    signal activated()
    readonly property bool hovered: area.containsMouse

    width: 260; height: 52
    opacity: area.pressed ? 0.9 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: "Roll Seed"

    RectangularGlow {
        y: 4
        width: parent.width; height: parent.height
        glowRadius: 6
        cornerRadius: 16 + glowRadius
        color: Qt.alpha(Theme.violet, 0.4)
    }
    // The base switches its gradient at once; the layer above eases into it.
    Rectangle {
        anchors.fill: parent
        radius: 16
        gradient: AccentGradient { bright: button.hovered }
        Rectangle {
            anchors.fill: parent
            radius: 16
            gradient: AccentGradient { bright: button.hovered; easing: true }
            SheenBorder { anchors.fill: parent; radius: 16 }
        }
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 14; height: 14
            glyph: "die"
            tint: "#FFFFFF"
        }
        Text {
            height: 52
            text: "Roll Seed"
            font.pixelSize: Theme.textSize
            font.weight: 700
            color: "#FFFFFF"
            verticalAlignment: Text.AlignVCenter
        }
    }
    ClickArea {
        id: area
        objectName: "rollSeedArea"
        anchors.fill: parent
        onActivated: button.activated()
    }
}
