// "Check for Updates": asks the controller for a check; while one runs the row shows "Checking…" at
// its right end, mutes its label and icon, drops its hover and pointer and ignores clicks. The outcome
// appears in the window (the update banner or a notice), not here.
import QtQuick
import Nimbral

SettingsActionRow {
    id: row
    required property MainWindow app
    readonly property bool checking: app.updateCheckState

    glyph: "cycle"
    label: "Check for Updates"
    labelColor: checking ? Theme.mutedText : Theme.lightAccent
    iconTint: checking ? Qt.alpha(Theme.lightAccent, 0.6) : Theme.secondaryText
    value: checking ? "Checking\u2026" : ""
    valueSize: Theme.bodySize
    valueColor: Theme.mutedText
    actionable: !checking
    onActivated: if (!row.app.updateCheckState) row.app.invoke_check_for_updates()
}
