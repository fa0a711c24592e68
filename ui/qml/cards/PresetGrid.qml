// The "Presets" tab: one card per factory preset, in its style's colours. A card click reports the
// preset's row.
import QtQuick
import Nimbral

CardGrid {
    id: grid
    property var presets: null
    signal presetClicked(int index)

    cellCount: cards.count

    Repeater {
        id: cards
        model: grid.presets
        delegate: StyleCard {
            required property int index
            required name
            required description
            required property string styleId
            required selected
            objectName: "presetCard" + index
            x: grid.cellX(index); y: grid.cellY(index)
            width: grid.cardWidth
            styleKey: styleId
            onClicked: grid.presetClicked(index)
        }
    }
}
