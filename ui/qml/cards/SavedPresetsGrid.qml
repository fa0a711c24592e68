// The "Saved" tab: the dashed "Save Current" card in the first cell, then one card per saved preset.
// Reports a click on a preset, a delete request from its trash button (both with the preset's row) and
// a click on "Save Current".
import QtQuick
import Nimbral

CardGrid {
    id: grid
    property var customPresets: null
    signal presetClicked(int index)
    signal deleteClicked(int index)
    signal saveCurrentClicked()

    cellCount: cards.count + 1

    SaveCurrentCard {
        objectName: "saveCurrentCard"
        width: grid.cardWidth
        onClicked: grid.saveCurrentClicked()
    }
    Repeater {
        id: cards
        model: grid.customPresets
        delegate: SavedPresetCard {
            required property int index
            required name
            required styleId
            required date
            required hasRecipe
            required icon
            required description
            required isChain
            required moduleCount
            required selected
            required colorA
            required colorB
            objectName: "savedPresetCard" + index
            x: grid.cellX(index + 1); y: grid.cellY(index + 1)
            width: grid.cardWidth
            onClicked: grid.presetClicked(index)
            onDeleteClicked: grid.deleteClicked(index)
        }
    }
}
