// The menu's entries, defined once: each invokes one root callback of the window; the shortcuts work
// anywhere in the window. Each action names its shortcut's text in `keys`, which the menus show. The
// View entries also match with Shift held, which some layouts need for the digit and comma keys.
import QtQuick
import QtQuick.Controls
import Nimbral

Item {
    id: entries
    required property MainWindow app
    visible: false

    readonly property Action openAudioFile: Action {
        text: "Open Audio File..."; readonly property string keys: "Ctrl+O"; shortcut: keys
        onTriggered: entries.app.invoke_open_audio_file()
    }
    readonly property Action generate: Action {
        text: "Generate"; readonly property string keys: "Ctrl+G"; shortcut: keys
        onTriggered: entries.app.invoke_generate()
    }
    readonly property Action generateNewVariant: Action {
        text: "Generate New Variant"; readonly property string keys: "Ctrl+Shift+G"; shortcut: keys
        onTriggered: entries.app.invoke_generate_new_variant()
    }
    readonly property Action exportCurrent: Action {
        text: "Export..."; readonly property string keys: "Ctrl+E"; shortcut: keys
        onTriggered: entries.app.invoke_export_current()
    }
    readonly property Action undo: Action {
        text: "Undo"; readonly property string keys: "Ctrl+Z"; shortcut: keys
        onTriggered: entries.app.invoke_undo()
    }
    readonly property Action redo: Action {
        text: "Redo"; readonly property string keys: "Ctrl+Shift+Z"; shortcut: keys
        onTriggered: entries.app.invoke_redo()
    }
    readonly property Action dreamscapeMode: Action {
        text: "Dreamscape Mode"; readonly property string keys: "Ctrl+1"; shortcut: keys
        onTriggered: entries.app.invoke_set_mode(0)
    }
    readonly property Action customMode: Action {
        text: "Custom Mode"; readonly property string keys: "Ctrl+2"; shortcut: keys
        onTriggered: entries.app.invoke_set_mode(1)
    }
    // The entry opens Settings; its key, Ctrl+comma, is the window's (below), which opens and closes
    // them, so the entry only names it.
    readonly property Action settings: Action {
        text: "Settings"; readonly property string keys: "Ctrl+,"
        onTriggered: entries.app.invoke_show_settings()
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
    // Ctrl+comma goes to the window's key handler, which toggles Settings, wherever the focus is.
    Shortcut {
        sequences: ["Ctrl+,", "Ctrl+Shift+,", "Ctrl+<"]
        onActivated: entries.app.handleShortcutKey(Qt.Key_Comma, Qt.ControlModifier)
    }
}
