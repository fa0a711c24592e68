// The heading that opens each category of the picker's catalogue: the category's icon and upper-case
// name in its colour, and its one-line description. Every heading but the list's first keeps 28 px
// above itself to set the categories apart.
import QtQuick
import Nimbral

Item {
    id: header
    property var row
    property int index: 0
    readonly property string title: row && row.title ? row.title : ""
    readonly property color tint: row && row.color ? row.color : "transparent"
    readonly property real gap: index > 0 ? 28 : 0

    // The category icons by exact title; any other title gets the plain ring.
    readonly property var glyphs: ({
        "TIME STRETCH": "left-right-arrows", "FILTER": "slider-rings", "SPATIAL": "twin-bars",
        "SPECTRAL": "sound-bars", "MODULATION": "sound-bars", "PITCH": "note-outline",
        "DISTORTION": "bolt", "DYNAMICS": "squeeze", "UTILITY": "falling-chart"
    })
    readonly property string glyph: Object.prototype.hasOwnProperty.call(glyphs, title) ? glyphs[title] : "circle"

    implicitHeight: gap + 24 + 14
    clip: true

    Row {
        y: header.gap
        height: 24
        spacing: 10
        Item {
            width: 20; height: 24
            SvgIcon {
                objectName: "categoryIcon"
                x: 3; y: 5
                width: 14; height: 14
                glyph: header.glyph
                tint: header.tint
            }
        }
        Text {
            objectName: "categoryTitle"
            height: 24
            text: header.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            font.weight: 700
            color: header.tint
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        Text {
            height: 24
            text: header.row && header.row.subtitle ? header.row.subtitle : ""
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            color: Theme.mutedText
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
    }
}
