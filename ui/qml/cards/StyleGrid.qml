// The "Styles" tab: one card per style, in the style's own colours. A card click reports the style's row.
import QtQuick
import Nimbral

CardGrid {
    id: grid
    property var styles: null
    signal styleClicked(int index)

    cellCount: cards.count

    Repeater {
        id: cards
        model: grid.styles
        // The row's "id" cannot be a property of its own, so the card reads the row through `model`.
        delegate: StyleCard {
            required property int index
            required property var model
            objectName: "styleCard" + index
            x: grid.cellX(index); y: grid.cellY(index)
            width: grid.cardWidth
            name: model.name
            description: model.description
            styleKey: model.id
            selected: model.selected
            onClicked: grid.styleClicked(index)
        }
    }
}
