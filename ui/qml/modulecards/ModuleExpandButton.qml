// The expand button at the right of a card's header: the module's parameter count in a capsule of its
// stage colour and a caret that points down on a collapsed card and up on an expanded one.
import QtQuick
import Nimbral

Item {
    id: button
    objectName: "expandButton"
    property Item card: null

    width: 46; height: 36
    Accessible.role: Accessible.Button
    Accessible.name: card && card.expanded ? "Hide parameters" : "Show parameters"

    Rectangle {
        y: 4; width: parent.width; height: 28; radius: 6
        color: area.pressed ? Qt.alpha(Theme.mutedText, 0.2)
             : area.containsMouse ? Qt.alpha(Theme.mutedText, 0.08) : "transparent"
    }
    // The capsule and the caret sit as a centred row (4 px apart) across the button, so the caret ends
    // flush with its right edge.
    Rectangle {
        objectName: "paramPill"
        x: 8; y: 8; width: 24; height: 20; radius: 10
        color: Qt.alpha(button.card ? button.card.stageColor : "transparent", 0.8)
        Text {
            objectName: "paramCount"
            anchors.fill: parent
            text: button.card ? String(button.card.paramCount) : "0"
            font.pixelSize: Theme.captionSize
            font.weight: 700
            color: Theme.deepSurface
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    SvgIcon {
        objectName: "expandCaret"
        x: 36; y: 13; width: 10; height: 10
        glyph: button.card && button.card.expanded ? "caret-up" : "caret-down"
        tint: area.containsMouse ? Theme.primaryText : Theme.secondaryText
    }
    ClickArea {
        id: area
        anchors.fill: parent
        onActivated: if (button.card && button.card.list) button.card.list.toggleExpanded(button.card.index)
    }
}
