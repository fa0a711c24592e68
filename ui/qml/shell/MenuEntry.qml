// One entry of the window's menus: its title on the left and, at the right edge, the text of its
// shortcut (the `keys` its action names), so every shortcut can be found in the menus. The entry shows
// the text whether the action takes the key itself or the window does (Settings).
import QtQuick
import QtQuick.Controls
import Nimbral

MenuItem {
    id: entry
    readonly property string keys: action && action.keys !== undefined ? action.keys : ""
    readonly property color textColor: entry.highlighted || entry.down ? entry.palette.highlightedText
                                                                     : entry.palette.text

    contentItem: Item {
        implicitWidth: title.implicitWidth + (shortcut.text !== "" ? 32 + shortcut.implicitWidth : 0)
        implicitHeight: Math.max(title.implicitHeight, shortcut.implicitHeight)
        Text {
            id: title
            anchors.left: parent.left
            anchors.right: shortcut.left
            anchors.rightMargin: shortcut.text !== "" ? 32 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.textColor
            elide: Text.ElideRight
        }
        Text {
            id: shortcut
            objectName: "menuShortcut"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: entry.keys
            textFormat: Text.PlainText
            font: entry.font
            color: entry.textColor
            opacity: 0.7
        }
    }
}
