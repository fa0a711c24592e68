// "Open Logs Folder": asks the controller to open the data folder that holds the diagnostics log.
import QtQuick
import Nimbral

SettingsActionRow {
    id: row
    required property MainWindow app

    glyph: "hard-drive"
    label: "Open Logs Folder"
    onActivated: row.app.invoke_open_link("logs")
}
