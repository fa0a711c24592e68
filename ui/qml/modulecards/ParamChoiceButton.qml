// The editor of a parameter with more than six options: a box with the current option's name between
// two carets. A click opens the option list just below the box, or above it when the list does not fit
// below inside the window; a list that fits neither way is shifted to stay inside the window.
import QtQuick
import QtQuick.Controls
import Nimbral

Item {
    id: button
    objectName: "choiceButton"
    property Item row: null

    // The option list while it is open (it goes away when it closes).
    property ParamOptionPopup popup: null
    // Room kept between an open list and the window's edges.
    readonly property real windowMargin: 4

    height: 26

    function openPopup() {
        if (popup) popup.close()
        const list = optionPopup.createObject(box, { row: button.row })
        const overlay = Overlay.overlay
        if (overlay) {
            const boxTop = box.mapToItem(overlay, 0, 0).y
            const below = boxTop + 28
            const above = boxTop - 2 - list.height
            const bottomLimit = overlay.height - windowMargin
            let top = below
            if (below + list.height > bottomLimit) {
                top = above >= windowMargin ? above : Math.max(windowMargin, bottomLimit - list.height)
            }
            list.y = top - boxTop
            const boxLeft = box.mapToItem(overlay, 0, 0).x
            list.x = Math.min(0, overlay.width - windowMargin - 200 - boxLeft)
        }
        popup = list
        list.open()
    }

    Rectangle {
        id: box
        objectName: "choiceBox"
        width: Math.min(button.width, content.implicitWidth + 20)
        height: 26
        radius: 8
        color: Theme.deepSurface
        border.width: 1
        border.color: area.containsMouse ? Qt.alpha(Theme.mutedText, 0.3) : Theme.line

        Row {
            id: content
            x: 10
            height: 26
            spacing: 6
            SvgIcon {
                y: 9; width: 8; height: 8
                rotation: -90
                glyph: "caret-down"
                tint: Theme.mutedText
            }
            Text {
                objectName: "choiceLabel"
                height: 26
                width: Math.min(implicitWidth, Math.max(0, button.width - 48))
                text: button.row ? button.row.optionLabel : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.labelSize
                font.weight: 500
                color: Theme.primaryText
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SvgIcon {
                y: 9; width: 8; height: 8
                glyph: "caret-down"
                tint: Theme.mutedText
            }
        }
        ClickArea {
            id: area
            anchors.fill: parent
            onActivated: button.openPopup()
        }
    }

    Component {
        id: optionPopup
        ParamOptionPopup {}
    }
}
