// The card of a factory preset or a style: its style's icon, the name and the description, painted in
// the style's colours while its row is the selected one. A click reports `clicked`; the card changes
// nothing itself and shows a new selection when its row says so.
import QtQuick
import Nimbral

Item {
    id: card
    property string name
    property string description
    // The style whose icon and colours the card wears.
    property string styleKey
    property bool selected: false

    signal clicked()

    readonly property bool pressed: touch.pressed && !selected
    readonly property bool hovered: touch.containsMouse && !selected

    height: CardLayout.cardHeight
    opacity: pressed ? 0.9 : 1
    Behavior on opacity { NumberAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }

    CardSurface {
        anchors.fill: parent
        selected: card.selected
        hovered: card.hovered
        pressed: card.pressed
        selectedTop: StyleGradients.styleColorDeep(card.styleKey)
        selectedBottom: StyleGradients.styleColorBase(card.styleKey)
        glowColor: Qt.alpha(Theme.violet, 0.3)
        borderTop: card.selected ? Qt.rgba(1, 1, 1, 0.4) : Qt.alpha(Theme.violet, 0.15)
        borderBottom: card.selected ? Qt.rgba(1, 1, 1, 0.2) : Qt.alpha(Theme.line, 0.1)
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: card.clicked()
    }
    // The selected card's gradient is darkened a little under its content.
    Rectangle {
        objectName: "selectionVeil"
        anchors.fill: parent
        visible: card.selected
        radius: Theme.panelRadius
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    SvgIcon {
        objectName: "cardIcon"
        x: 12; y: 12
        width: 16; height: 16
        source: StyleIcons.styleIconFor(card.styleKey)
        tint: card.selected ? "#FFFFFF" : StyleGradients.styleColorBright(card.styleKey)
        Accessible.role: Accessible.Graphic
    }
    CardTexts {
        name: card.name
        secondLine: card.description
        selected: card.selected
        restSecondColor: Qt.alpha(Theme.mutedText, 0.65)
    }
}
