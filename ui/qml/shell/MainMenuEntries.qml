// The menu's entries, defined once: each invokes one root callback of the window; the shortcuts work
// anywhere in the window. The View entries also match with Shift held, which some layouts need for
// the digit and comma keys.
import QtQuick
import QtQuick.Controls
import Nimbral

Item {
    id: entries
    required property MainWindow app
    visible: false

    readonly property Action openAudioFile: Action {
        text: "Open Audio File..."; shortcut: "Ctrl+O"
        onTriggered: entries.app.invoke_open_audio_file()
    }
    readonly property Action generate: Action {
        text: "Generate"; shortcut: "Ctrl+G"
        onTriggered: entries.app.invoke_generate()
    }
    readonly property Action generateNewVariant: Action {
        text: "Generate New Variant"; shortcut: "Ctrl+Shift+G"
        onTriggered: entries.app.invoke_generate_new_variant()
    }
    readonly property Action exportCurrent: Action {
        text: "Export..."; shortcut: "Ctrl+E"
        onTriggered: entries.app.invoke_export_current()
    }
    readonly property Action undo: Action {
        text: "Undo"; shortcut: "Ctrl+Z"
        onTriggered: entries.app.invoke_undo()
    }
    readonly property Action redo: Action {
        text: "Redo"; shortcut: "Ctrl+Shift+Z"
        onTriggered: entries.app.invoke_redo()
    }
    readonly property Action dreamscapeMode: Action {
        text: "Dreamscape Mode"; shortcut: "Ctrl+1"
        onTriggered: entries.app.invoke_set_mode(0)
    }
    readonly property Action customMode: Action {
        text: "Custom Mode"; shortcut: "Ctrl+2"
        onTriggered: entries.app.invoke_set_mode(1)
    }
    // The shortcut that opens Settings closes them again.
    readonly property Action settings: Action {
        text: "Settings"; shortcut: "Ctrl+,"
        onTriggered: {
            if (entries.app.settingsOpen) entries.app.settingsOpen = false
            else entries.app.invoke_show_settings()
        }
    }
    readonly property Action about: Action {
        text: "About Nimbral"
        onTriggered: entries.app.invoke_show_about()
    }

    Shortcut {
        sequences: ["Ctrl+Shift+1", "Ctrl+!"]
        onActivated: entries.dreamscapeMode.trigger()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+2", "Ctrl+@"]
        onActivated: entries.customMode.trigger()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+,", "Ctrl+<"]
        onActivated: entries.settings.trigger()
    }
}
