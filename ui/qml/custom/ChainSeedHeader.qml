// The seed actions above the chain, left to right: Copy Seed and save-as-preset while the chain has
// modules, Edit Seed and the dice that rolls a random chain always, and Clear while the chain has a seed
// text. Every action acts on a click (a press and a release inside it), so a press dragged off a button
// never rolls or wipes the chain.
import QtQuick
import Nimbral

Item {
    id: header
    required property MainWindow app
    required property bool hasModules

    height: 62

    Row {
        x: 30; y: 13
        height: 36
        spacing: 10

        Loader {
            objectName: "copySeedButton"
            active: header.hasModules
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: SeedPillButton {
                glyph: "copy"
                label: "Copy Seed"
                onActivated: header.app.invoke_copy_seed()
            }
        }
        SeedPillButton {
            objectName: "editSeedButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: "pencil"
            label: "Edit Seed"
            onActivated: header.app.invoke_edit_seed()
        }
        HeaderButton {
            objectName: "rollSeedButton"
            glyph: "die"
            iconSize: 22
            tint: Theme.primaryText
            tooltip: "Roll a random seed"
            onClicked: header.app.invoke_roll_random_chain()
        }
        Loader {
            objectName: "saveChainPresetButton"
            active: header.hasModules
            visible: active
            sourceComponent: HeaderButton {
                glyph: "download-tray"
                iconSize: 18
                tint: Theme.primaryText
                tooltip: "Save chain as preset"
                onClicked: header.app.invoke_open_save_preset()
            }
        }
        Loader {
            objectName: "clearChainButton"
            active: header.app.chainSeedText !== ""
            visible: active
            sourceComponent: HeaderButton {
                glyph: "cross"
                iconSize: 16
                tint: Theme.mutedText
                hoverTint: Theme.danger
                tintDuration: Theme.pressDuration
                hoverColor: Qt.alpha(Theme.mutedText, 0.12)
                pressColor: Qt.alpha(Theme.mutedText, 0.2)
                tooltip: "Clear seed and chain"
                onClicked: header.app.invoke_clear_chain()
            }
        }
    }
}
