// The face shared by the Dreamscape cards: a 10 px rounded card in the card surface colour, lighter
// while hovered and darker teal while pressed, that fades into its selected gradient and glows while
// selected. Background and border ease over 200 ms; the glow comes and goes at once. The card puts its
// content on top.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: surface
    property bool selected: false
    property bool hovered: false
    property bool pressed: false
    // The selected background, top to bottom, and the glow around it.
    property color selectedTop
    property color selectedBottom
    property color glowColor
    // The border's gradient for the current state: from its start to its end colour, top to bottom, or
    // from the top-left corner to the bottom-right one while selected.
    property color borderTop
    property color borderBottom

    readonly property color restColor: pressed ? Theme.pressedSurface
                                     : hovered ? Qt.lighter(Theme.cardSurface, 1.25) : Theme.cardSurface

    RectangularGlow {
        objectName: "cardGlow"
        anchors.fill: parent
        visible: surface.selected
        glowRadius: 4
        cornerRadius: Theme.panelRadius + glowRadius
        color: surface.glowColor
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.panelRadius
        color: surface.restColor
        Behavior on color { ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
    }
    Rectangle {
        objectName: "selectedBackground"
        anchors.fill: parent
        radius: Theme.panelRadius
        opacity: surface.selected ? 1 : 0
        gradient: Gradient {
            GradientStop { position: 0; color: surface.selectedTop }
            GradientStop { position: 1; color: surface.selectedBottom }
        }
        Behavior on opacity { NumberAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
    }
    SheenBorder {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: Theme.panelRadius
        angle: surface.selected ? 135 : 180
        topColor: surface.borderTop
        bottomColor: surface.borderBottom
        Behavior on topColor { ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
        Behavior on bottomColor { ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
    }
}
