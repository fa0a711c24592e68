// The face of the left column's cards (the source panel, the preparing-audio card): a translucent dark
// rounded rectangle over a soft shadow cast 6 px down, with a faint sheen along its top 24 px. A card
// sets `borderWidth` and `borderColor` for a highlight; its content goes on top.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: surface
    property real borderWidth: 0
    property color borderColor: "transparent"

    RectangularGlow {
        x: 0; y: 6
        width: surface.width; height: surface.height
        glowRadius: 7
        spread: 0
        cornerRadius: Theme.cardRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.34)
    }
    Rectangle {
        objectName: "cardFace"
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Qt.alpha(Theme.cardSurface, 0.55)
        border.width: surface.borderWidth
        border.color: surface.borderColor
    }
    // Rounded at the top only: the lower corners of a taller rounded rectangle are cut off.
    Item {
        width: surface.width; height: 24
        clip: true
        Rectangle {
            width: parent.width; height: 24 + Theme.cardRadius
            radius: Theme.cardRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.07) }
                GradientStop { position: 24 / (24 + Theme.cardRadius); color: Qt.rgba(1, 1, 1, 0) }
            }
        }
    }
}
