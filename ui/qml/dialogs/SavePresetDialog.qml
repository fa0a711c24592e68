// The Save Preset dialog: a card centred over a dimmed backdrop with the title, a preview tile of the
// chosen icon, the NAME field, the icon picker, the optional DESCRIPTION, a summary of the chain when
// the preset holds modules, and Cancel and Save. The name, icon and description being edited live in
// the window's properties; every way of closing sets them back (empty, "link", empty), so each opening
// starts afresh. Save (active once a name is typed) hands the three to the controller, then closes.
// Escape does nothing here (the window swallows it while this dialog is open); a click beside the card
// cancels.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

FocusScope {
    id: dialog
    required property MainWindow app
    readonly property bool holdsModules: app.savePresetModuleCount > 0
    readonly property bool canSave: app.savePresetName !== ""

    // The window's editing state goes back to its defaults before the dialog goes.
    function close() {
        const window = app
        window.savePresetName = ""
        window.savePresetDescription = ""
        window.savePresetIcon = "link"
        window.savePresetDialogOpen = false
    }
    function save() {
        if (!canSave) return
        app.invoke_save_preset(app.savePresetName, app.savePresetIcon, app.savePresetDescription)
        close()
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: "Save Preset"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    ClickArea {
        objectName: "savePresetBackdrop"
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        onActivated: dialog.close()
    }
    RectangularGlow {
        x: card.x; y: card.y + 8
        width: card.width; height: card.height
        glowRadius: 15
        spread: 0
        cornerRadius: Theme.cardRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        id: card
        objectName: "savePresetCard"
        // The icon picker's second row adds 42 px to the card of one row of icons.
        width: 480; height: dialog.holdsModules ? 602 : 502
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        radius: Theme.cardRadius
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.5)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dialogSurfaceTop }
            GradientStop { position: 1; color: Theme.dialogSurface }
        }

        // Presses on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Save Preset"
                font.pixelSize: Theme.pillLabelSize
                font.weight: 800
                color: Theme.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                objectName: "iconPreview"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 84; Layout.preferredHeight: 84
                radius: Theme.cardRadius
                color: Theme.fieldSurface
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.1)
                SvgIcon {
                    objectName: "iconPreviewGlyph"
                    x: 26; y: 26
                    width: 32; height: 32
                    source: CustomIcons.customPresetIconFor(dialog.app.savePresetIcon)
                    tint: Theme.lightAccent
                    Accessible.role: Accessible.Graphic
                }
            }
            ColumnLayout {
                Layout.fillHeight: false
                spacing: 6
                FieldLabel { text: "NAME" }
                PresetTextField {
                    objectName: "presetNameField"
                    text: dialog.app.savePresetName
                    placeholder: "My Preset"
                    onEdited: (text) => dialog.app.savePresetName = text
                }
            }
            ColumnLayout {
                Layout.fillHeight: false
                spacing: 6
                FieldLabel { text: "ICON" }
                PresetIconPicker {
                    objectName: "iconPicker"
                    chosen: dialog.app.savePresetIcon
                    onChose: (iconId) => dialog.app.savePresetIcon = iconId
                }
            }
            ColumnLayout {
                Layout.fillHeight: false
                spacing: 6
                Row {
                    spacing: 6
                    FieldLabel { text: "DESCRIPTION" }
                    Text {
                        text: "optional"
                        font.pixelSize: Theme.captionSize
                        color: Qt.alpha(Theme.mutedText, 0.6)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                PresetTextField {
                    objectName: "presetDescriptionField"
                    text: dialog.app.savePresetDescription
                    placeholder: "Dark ambient drone with shimmer..."
                    onEdited: (text) => dialog.app.savePresetDescription = text
                }
            }
            Loader {
                objectName: "chainSummary"
                active: dialog.holdsModules
                visible: active
                Layout.preferredWidth: 432; Layout.preferredHeight: 78
                sourceComponent: ChainSummary {
                    chain: dialog.app.savePresetChain
                    moduleCount: dialog.app.savePresetModuleCount
                    duration: dialog.app.savePresetDuration
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.fillHeight: false
                spacing: 10
                GhostButton {
                    objectName: "savePresetCancel"
                    Layout.preferredWidth: 92; Layout.preferredHeight: 36
                    text: "Cancel"
                    onActivated: dialog.close()
                }
                Rectangle {
                    objectName: "savePresetSave"
                    Layout.preferredWidth: 92; Layout.preferredHeight: 36
                    radius: 18
                    color: !dialog.canSave ? Theme.fieldSurface
                           : saveTouch.containsMouse ? Qt.lighter(Theme.lightAccent, 1.08) : Theme.lightAccent
                    Text {
                        anchors.fill: parent
                        text: "Save"
                        font.pixelSize: Theme.bodySize
                        font.weight: 700
                        color: dialog.canSave ? Theme.deepSurface : Theme.mutedText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ClickArea {
                        id: saveTouch
                        anchors.fill: parent
                        actionable: dialog.canSave
                        onActivated: dialog.save()
                    }
                }
            }
        }
    }

    component FieldLabel: Text {
        font.pixelSize: Theme.captionSize
        font.weight: 700
        font.letterSpacing: 1
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
