// The Save Preset dialog's icon picker: the sixteen preset icons in two rows of eight, so every one
// is in reach. `chosen` is the host's icon id; a click on a cell reports its id through `chose`.
import QtQuick
import Nimbral

Grid {
    id: picker
    property string chosen
    // In the order the cells show them, left to right, then the second row.
    readonly property var iconIds: ["link", "waveform", "sparkle", "cloud", "moon", "sun", "flame", "leaf",
                                    "drop", "bolt", "star", "heart", "tornado", "snowflake", "globe", "music"]

    signal chose(string iconId)

    columns: 8
    spacing: 6

    Repeater {
        model: picker.iconIds
        delegate: PresetIconChoice {
            required property string modelData
            objectName: "iconChoice-" + modelData
            iconId: modelData
            chosen: picker.chosen === modelData
            onChose: (id) => picker.chose(id)
        }
    }
}
