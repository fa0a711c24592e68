// One entry of the chain preview: a chevron when it is not the first, then the chip with the module's
// tinted icon and its name.
import QtQuick
import Nimbral

Row {
    id: entry
    required property int index
    required property string moduleId
    required property string name
    required property color color

    height: 20
    spacing: 4

    Item {
        objectName: "chainChevron"
        visible: entry.index > 0
        width: 7; height: 20
        SvgIcon {
            y: 6.5
            width: 7; height: 7
            glyph: "chevron-right"
            tint: Qt.alpha(Theme.mutedText, 0.4)
        }
    }
    Rectangle {
        objectName: "chainChip"
        width: 8 + 9 + 4 + label.implicitWidth + 8
        height: 20
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.06)
        SvgIcon {
            x: 8; y: 5.5
            width: 9; height: 9
            source: ModuleIcons.moduleIconFor(entry.moduleId)
            tint: entry.color
            Accessible.role: Accessible.Graphic
        }
        Text {
            id: label
            x: 21
            height: 20
            text: entry.name
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Theme.secondaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
