// The card of one catalogue module in the picker: its icon and name, and its description with a "+"
// while it can be added, or an X and the reason why not. A click on an available tile adds the module
// to the chain (the sheet stays open); an unavailable tile is dimmed, shows no hover or press and
// ignores clicks.
import QtQuick
import Nimbral

Rectangle {
    id: tile
    required property MainWindow app
    property var row
    // Which of the row's three tile slots this tile shows: 1, 2 or 3.
    property int slot: 1

    function field(name: string): var { return row ? row["tile" + slot + name] : undefined }
    readonly property string moduleId: field("ModuleId") || ""
    readonly property string moduleName: field("Name") || ""
    readonly property string description: field("Description") || ""
    readonly property string reason: field("Reason") || ""
    readonly property bool available: field("Available") === true
    readonly property color categoryColor: field("Color") || "transparent"

    objectName: "moduleTile_" + moduleId
    height: 110
    radius: 10
    clip: true
    opacity: available ? 1 : 0.5
    color: !available ? Qt.alpha(Theme.deepSurface, 0.5)
         : area.pressed ? Theme.pressedSurface
         : area.containsMouse ? Qt.lighter(Theme.cardSurface, 1.25) : Qt.rgba(0, 0, 0, 0.22)
    border.width: 1
    border.color: !available ? Qt.alpha(Theme.line, 0.2) : Qt.alpha(categoryColor, area.containsMouse ? 0.45 : 0.25)

    ClickArea {
        id: area
        objectName: "moduleTileArea"
        anchors.fill: parent
        actionable: tile.available
        cursorShape: tile.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        onActivated: tile.app.invoke_add_module(tile.moduleId)
    }

    Column {
        x: 12; y: 12
        width: tile.width - 24
        spacing: 4

        Item {
            width: parent.width; height: 28
            SvgIcon {
                objectName: "moduleTileIcon"
                x: 5; y: 5
                width: 18; height: 18
                source: ModuleIcons.moduleIconFor(tile.moduleId)
                tint: tile.available ? tile.categoryColor : Theme.mutedText
            }
            Text {
                objectName: "moduleTileAddMark"
                visible: tile.available
                anchors.right: parent.right
                height: 28
                text: "+"
                font.pixelSize: 18
                font.weight: 700
                color: Theme.lightAccent
                verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
            SvgIcon {
                objectName: "moduleTileUnavailableMark"
                visible: !tile.available
                anchors.right: parent.right
                width: 12; height: 12
                glyph: "thin-cross"
                tint: Theme.mutedText
            }
        }
        PlainLabel {
            id: nameLabel
            objectName: "moduleTileName"
            width: parent.width
            text: tile.moduleName
            font.weight: 700
            color: tile.available ? Theme.primaryText : Theme.mutedText
        }
        Text {
            objectName: "moduleTileDescription"
            visible: tile.available
            width: parent.width
            // What is left of the tile below the name; the last line that fits ends in an ellipsis.
            height: Math.max(0, tile.height - 24 - 28 - 8 - nameLabel.height)
            text: tile.description
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            font.pixelSize: Theme.labelSize
            color: Theme.secondaryText
            Accessible.name: text
        }
        Text {
            objectName: "moduleTileReason"
            visible: !tile.available && tile.reason !== ""
            width: parent.width
            clip: true
            text: tile.reason
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Qt.rgba(0xFC / 255, 0x81 / 255, 0x81 / 255, 0.7)
            Accessible.name: text
        }
    }
}
