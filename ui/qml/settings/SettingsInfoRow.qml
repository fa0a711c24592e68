// A row of a Settings card that only shows something: an icon, the label and, at the right end, its
// value (the version, the number of library entries).
import QtQuick
import Nimbral

Item {
    id: row
    property string glyph
    property string label
    property string value

    height: 24

    SvgIcon {
        y: 5.5
        width: 13; height: 13
        glyph: row.glyph
        tint: Theme.secondaryText
        Accessible.role: Accessible.Graphic
    }
    Text {
        x: 23
        width: valueText.x - 10 - x
        height: 24
        text: row.label
        font.pixelSize: Theme.textSize
        color: Theme.primaryText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: valueText
        objectName: "infoValue"
        x: row.width - width
        height: 24
        text: row.value
        textFormat: Text.PlainText
        font.pixelSize: Theme.textSize
        color: Theme.secondaryText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
