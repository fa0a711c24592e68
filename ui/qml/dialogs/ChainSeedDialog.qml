// The chain seed dialog: the Custom chain's code in an editable field, with Clear and Paste, the
// controller's error under them, and Cancel and Apply. The text is the window's seedDialogCode (every
// edit is stored at once) and the error its seedError. Apply (while the text is not empty) hands the
// text to the controller, which closes the dialog on success and writes the error otherwise; the close
// button, Cancel and a click beside the card close it and clear the error. The field takes the focus
// when the dialog opens; Ctrl+A (or Meta+A) selects the whole text there, Enter starts a new line and
// Escape does nothing, so what was typed is never dropped by a stray key.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

FocusScope {
    id: dialog
    required property MainWindow app
    // The entrance, animated by the window from 0 to 1 with an overshoot: the dialog fades in while the
    // card rises 30 px into place. Reduced motion shows it at rest at once.
    property real reveal: 0
    readonly property real shown: app.platform.reduceMotion ? 1 : reveal
    readonly property bool hasText: app.seedDialogCode !== ""
    readonly property bool hasError: app.seedError !== ""

    function cancel() {
        const window = app
        window.seedDialogOpen = false
        window.seedError = ""
    }
    function apply() {
        if (hasText) app.invoke_apply_seed(app.seedDialogCode)
    }

    opacity: Math.max(0, Math.min(1, shown))
    Accessible.role: Accessible.Dialog
    Accessible.name: "Chain seed"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    ClickArea {
        objectName: "chainSeedBackdrop"
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        onActivated: dialog.cancel()
    }
    RectangularGlow {
        anchors.fill: card
        glowRadius: 20
        spread: 0
        cornerRadius: Theme.dialogRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    Rectangle {
        id: card
        objectName: "chainSeedCard"
        width: 560; height: 460
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2 + (1 - dialog.shown) * 30
        radius: Theme.dialogRadius
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dialogSurfaceTop }
            GradientStop { position: 1; color: Theme.dialogSurface }
        }

        // Presses on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        // Title and hint, centred together in the 72-px header.
        Column {
            x: 28
            width: 472
            anchors.verticalCenter: parent.top
            anchors.verticalCenterOffset: 36
            spacing: 4
            Text {
                width: parent.width
                text: "CHAIN SEED"
                font.pixelSize: Theme.bodySize
                font.weight: 700
                font.letterSpacing: 1.2
                color: "#E8F0ED"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: "Edit or paste a chain code / numeric seed."
                font.pixelSize: Theme.bodySize
                color: Theme.secondaryText
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item {
            objectName: "chainSeedClose"
            x: 508; y: 18
            width: 36; height: 36
            SvgIcon {
                x: 11; y: 11
                width: 14; height: 14
                glyph: "cross"
                tint: closeTouch.containsMouse ? Qt.lighter(Theme.primaryText, 1.15) : Theme.primaryText
                Accessible.role: Accessible.Graphic
            }
            ClickArea {
                id: closeTouch
                anchors.fill: parent
                onActivated: dialog.cancel()
            }
        }

        ColumnLayout {
            x: 28; y: 80
            width: 504; height: 460 - 80 - 24
            spacing: 14

            Rectangle {
                objectName: "seedFrame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: Theme.panelRadius
                color: Theme.fieldSurface
                border.width: 1
                border.color: dialog.hasError ? Qt.alpha(Theme.danger, 0.7) : Qt.rgba(1, 1, 1, 0.1)
                clip: true

                Text {
                    objectName: "seedPlaceholder"
                    visible: !dialog.hasText && seedInput.preeditText === ""
                    x: 14; y: 12
                    text: "Chain code or numeric seed"
                    font.family: "Inter Tabular"
                    font.pixelSize: Theme.bodySize
                    color: Theme.mutedText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextEdit {
                    id: seedInput
                    objectName: "seedInput"
                    x: 14; y: 12
                    width: parent.width - 28; height: parent.height - 24
                    focus: true
                    text: dialog.app.seedDialogCode
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: "Inter Tabular"
                    font.pixelSize: Theme.bodySize
                    color: Theme.primaryText
                    selectionColor: Qt.alpha(Theme.lightAccent, 0.35)
                    selectedTextColor: Theme.deepSurface
                    selectByMouse: true
                    cursorDelegate: Rectangle { width: 1; color: Theme.primaryText; visible: seedInput.cursorVisible }
                    onTextChanged: if (text !== dialog.app.seedDialogCode) dialog.app.seedDialogCode = text
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Chain code or numeric seed"

                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Escape) {
                            // No key closes the dialog from its field, and none reaches what lies behind.
                            event.accepted = true
                        } else if (event.key === Qt.Key_A
                                   && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))) {
                            event.accepted = true
                            seedInput.selectAll()
                        }
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.fillHeight: false
                Layout.preferredHeight: 32
                spacing: 8
                GhostButton {
                    objectName: "seedClear"
                    Layout.preferredHeight: 32
                    text: "Clear"
                    pressedAlpha: 0.35
                    onActivated: {
                        dialog.app.seedDialogCode = ""
                        seedInput.forceActiveFocus()
                    }
                }
                GhostButton {
                    objectName: "seedPaste"
                    Layout.preferredHeight: 32
                    text: "Paste"
                    glyph: "clipboard"
                    pressedAlpha: 0.35
                    onActivated: {
                        seedInput.forceActiveFocus()
                        seedInput.paste()
                    }
                }
            }
            RowLayout {
                objectName: "seedErrorRow"
                visible: dialog.hasError
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 8
                Item {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    Layout.alignment: Qt.AlignVCenter
                    SvgIcon {
                        width: 12; height: 12
                        glyph: "cross"
                        tint: Theme.danger
                        Accessible.role: Accessible.Graphic
                    }
                }
                Text {
                    objectName: "seedErrorText"
                    Layout.fillWidth: true
                    text: dialog.app.seedError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.bodySize
                    color: Theme.danger
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.preferredHeight: 40
                spacing: 12
                Item { Layout.fillWidth: true }
                GhostButton {
                    objectName: "seedCancel"
                    Layout.preferredWidth: 100; Layout.preferredHeight: 40
                    text: "Cancel"
                    fontSize: Theme.textSize
                    pressedAlpha: 0.35
                    onActivated: dialog.cancel()
                }
                Item {
                    objectName: "seedApply"
                    Layout.preferredWidth: 120; Layout.preferredHeight: 40
                    opacity: applyTouch.pressed && dialog.hasText ? 0.9 : 1

                    RectangularGlow {
                        x: 0; y: 4
                        width: parent.width; height: parent.height
                        glowRadius: 5
                        spread: 0
                        cornerRadius: 20 + glowRadius
                        color: dialog.hasText ? Qt.rgba(0, 0, 0, 0.35) : "transparent"
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: Qt.rgba(0, 0, 0, 0.25)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.14)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        opacity: dialog.hasText ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut }
                        }
                        gradient: AccentGradient {
                            bright: applyTouch.containsMouse && !applyTouch.pressed
                            easing: true
                        }
                        SheenBorder { anchors.fill: parent; radius: 20 }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "Apply"
                        font.pixelSize: Theme.textSize
                        font.weight: 700
                        color: dialog.hasText ? "#FFFFFF" : Theme.mutedText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ClickArea {
                        id: applyTouch
                        anchors.fill: parent
                        actionable: dialog.hasText
                        onActivated: dialog.apply()
                    }
                }
            }
        }
    }
}
