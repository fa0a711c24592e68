// The Settings panel: a 500 × 620 card centred over a dimmed backdrop, with the title, a close button
// and a scrolling column of sections: AUDIO (export format and bit depth), ABOUT (version, update check,
// logs folder), STORAGE (library entries, "Clear Library Data"), DIAGNOSTICS while the window shows it,
// and the brand block. It shows the window's properties and reports every action through the window's
// callbacks; it closes by clearing settingsOpen (close button, a click beside the card). It handles no
// keys: they climb to the window's handler, whose Escape and Ctrl+, close it.
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Nimbral

FocusScope {
    id: dialog
    required property MainWindow app
    // The entrance, animated by the window from 0 to 1 with an overshoot: the dialog fades in while the
    // card rises 30 px into place. Reduced motion shows it at rest at once.
    property real reveal: 0
    readonly property real shown: app.platform.reduceMotion ? 1 : reveal

    function close() { app.settingsOpen = false }

    opacity: Math.max(0, Math.min(1, shown))
    Accessible.role: Accessible.Dialog
    Accessible.name: "Settings"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    ClickArea {
        objectName: "settingsBackdrop"
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        onActivated: dialog.close()
    }
    RectangularGlow {
        anchors.fill: card
        glowRadius: 15
        spread: 0
        cornerRadius: Theme.cardRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        id: card
        objectName: "settingsCard"
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2 + (1 - dialog.shown) * 30
        width: 500; height: 620
        radius: Theme.cardRadius
        color: Theme.dialogSurface
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.5)

        // Presses on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.dialogSurfaceTop }
                GradientStop { position: 1; color: Theme.dialogSurface }
            }
        }

        Text {
            x: 24; y: 24
            width: 424; height: 32
            text: "Settings"
            font.pixelSize: 16
            font.weight: 700
            color: Theme.primaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        GhostButton {
            id: closeButton
            objectName: "settingsCloseButton"
            x: 448; y: 24
            width: 28; height: 28
            glyph: "cross"
            iconSize: 12
            iconTint: hovered ? Theme.secondaryText : Theme.mutedText
            onActivated: dialog.close()
        }

        Item {
            id: scrollArea
            objectName: "settingsScrollArea"
            x: 24; y: 72
            width: 452; height: 524
            clip: true

            Flickable {
                id: flick
                objectName: "settingsFlickable"
                anchors.fill: parent
                // The wheel and the scroll bar move the content; dragging it does not.
                interactive: false
                contentWidth: width
                contentHeight: Math.max(height, column.implicitHeight)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: SlimScrollBar { objectName: "settingsScrollBar" }

                Column {
                    id: column
                    objectName: "settingsColumn"
                    width: scrollArea.width - 12
                    spacing: 24

                    SettingsSection {
                        objectName: "audioSection"
                        width: column.width
                        title: "AUDIO"
                        glyph: "speaker-loud"
                        ExportFormatSection { app: dialog.app; width: parent.width }
                    }
                    SettingsSection {
                        objectName: "aboutSection"
                        width: column.width
                        title: "ABOUT"
                        glyph: "info-circle"
                        SettingsInfoRow {
                            objectName: "versionRow"
                            width: parent.width
                            glyph: "info-circle"
                            label: "Version"
                            value: dialog.app.appVersion
                        }
                        SettingsRowPart { width: parent.width }
                        UpdateCheckRow { objectName: "updateCheckRow"; app: dialog.app; width: parent.width }
                        SettingsRowPart { visible: dialog.app.platform.uiReady; width: parent.width }
                        OpenLogsRow {
                            objectName: "openLogsRow"
                            visible: dialog.app.platform.uiReady
                            app: dialog.app
                            width: parent.width
                        }
                    }
                    SettingsSection {
                        objectName: "storageSection"
                        width: column.width
                        title: "STORAGE"
                        glyph: "hard-drive"
                        SettingsInfoRow {
                            objectName: "libraryEntriesRow"
                            width: parent.width
                            glyph: "layers"
                            label: "Library entries"
                            value: dialog.app.resultCount + " item(s)"
                        }
                        SettingsRowPart { width: parent.width }
                        SettingsButtonRow {
                            objectName: "clearLibraryButton"
                            width: parent.width
                            glyph: "trash-can"
                            label: "Clear Library Data"
                            ink: Theme.danger
                            iconRestAlpha: 0.8
                            active: dialog.app.resultCount > 0
                            onActivated: if (dialog.app.resultCount > 0) dialog.app.invoke_clear_library()
                        }
                    }
                    Loader {
                        objectName: "diagnosticsSection"
                        active: dialog.app.diagnosticsVisible
                        visible: active
                        width: column.width
                        sourceComponent: DiagnosticsSection { app: dialog.app }
                    }
                    SettingsBrandBlock { app: dialog.app; width: column.width }
                }
            }
            // The wheel scrolls the column; the rows and the bar take no wheel themselves.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60
                    const bottom = flick.contentHeight - flick.height
                    flick.contentY = Math.max(0, Math.min(bottom, flick.contentY - step))
                }
            }
        }
    }
}
