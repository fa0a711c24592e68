// The main window: menu bar, backdrop, notices and header over the two body columns, the conditional
// screens and dialogs, the toast, the start-up intro and the focus scope that takes the window's keys.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Nimbral

ApplicationWindow {
    id: root
    required property MainWindow app

    title: "Nimbral"
    width: 1400; height: 900
    // At least 1100 x 700, but never taller than the room the screen leaves the window: on a small screen
    // the window fits it, and what a page cannot show scrolls above its Generate control. The window's
    // size is the person's; it changes by itself only to fit back inside its screen.
    minimumWidth: 1100
    minimumHeight: room.height > 0 ? Math.min(700, room.height) : 700
    ScreenRoom { id: room; window: root }
    color: "#0A1A1F"
    font.family: "Inter"
    // The toolkit's own widgets (the menu bar and its menus) take the dark scheme of the style palette.
    palette {
        window: "#2C2C2C"; windowText: "#FFFFFF"
        base: "#2C2C2C"; text: "#FFFFFF"
        button: "#2C2C2C"; buttonText: "#FFFFFF"
        light: "#3A3A3A"; midlight: "#333333"; mid: "#262626"; dark: "#1E1E1E"
        highlight: "#5566CF"; highlightedText: "#FFFFFF"
    }

    readonly property real scaleFactor: root.screen ? root.screen.devicePixelRatio : 1
    readonly property real physicalWidth: root.width * scaleFactor
    readonly property real physicalHeight: root.contentItem.height * scaleFactor
    // The size tracker starts from the size of the first frame, once the layout has settled, so that
    // opening the window asks for no new backdrop; every later change of the physical size does.
    property bool sizeTrackingArmed: false
    onPhysicalWidthChanged: if (sizeTrackingArmed) app.reportContentSize(physicalWidth, physicalHeight)
    onPhysicalHeightChanged: if (sizeTrackingArmed) app.reportContentSize(physicalWidth, physicalHeight)
    Connections {
        target: root
        enabled: !root.sizeTrackingArmed
        function onFrameSwapped() {
            root.sizeTrackingArmed = true
            root.app.reportContentSize(root.physicalWidth, root.physicalHeight)
        }
    }

    MainMenuEntries { id: entries; app: root.app }

    menuBar: MenuBar {
        objectName: "mainMenuBar"
        // The menu row is at least 40 px tall; the entries sit centred in it.
        implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
        topPadding: Math.max(0, (40 - implicitContentHeight) / 2)
        MainMenu {
            title: "File"
            MenuEntry { action: entries.openAudioFile }
            MenuSeparator {}
            MenuEntry { action: entries.generate }
            MenuEntry { action: entries.generateNewVariant }
            MenuSeparator {}
            MenuEntry { action: entries.exportCurrent }
        }
        MainMenu {
            title: "Edit"
            MenuEntry { action: entries.undo }
            MenuEntry { action: entries.redo }
        }
        MainMenu {
            title: "View"
            MenuEntry { action: entries.dreamscapeMode }
            MenuEntry { action: entries.customMode }
            MenuSeparator {}
            MenuEntry { action: entries.settings }
        }
        MainMenu {
            title: "Help"
            MenuEntry { action: entries.about }
        }
    }

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        // The window's shortcuts. Keys that a focused control does not take (the focus scope below
        // holds the focus by default; a tabbed-to header button may hold it instead) travel up to here.
        // A text field keeps its keys: while one has the focus no key acts here, so typing never
        // triggers a shortcut and Escape in a field never closes or toggles anything behind it.
        Keys.onPressed: (event) => {
            event.accepted = !root.typingInto(root.activeFocusItem)
                             && root.app.handleShortcutKey(event.key, event.modifiers)
        }

        // 1. Backdrop.
        Rectangle {
            anchors.fill: parent
            color: "#16071D"
            ImageView { anchors.fill: parent; image: root.app.backgroundImage }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // 2. Update banner.
            UpdateBannerRow {
                objectName: "updateBanner"
                app: root.app
                Layout.fillWidth: true
                Layout.preferredHeight: height
                height: root.app.updateAvailable ? 40 : 0
                Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
            }
            // 3. "Result removed" notice.
            RemovedNoticeRow {
                objectName: "removedNotice"
                app: root.app
                Layout.fillWidth: true
                Layout.preferredHeight: height
                height: root.app.resultRemovedNotice ? 40 : 0
                Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
            }
            // 4-5. Header over its shadow.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                z: 1
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 2
                    color: "transparent"
                    Rectangle {
                        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                        height: 4
                        anchors.bottomMargin: -4
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.15) }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }
                HeaderBar {
                    objectName: "header"
                    app: root.app
                    anchors.fill: parent
                }
            }
            // 6. Body: source column, divider, mode column.
            Item {
                id: body
                objectName: "body"
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    id: sourceColumn
                    objectName: "sourceColumn"
                    x: 0; width: (body.width - 1) / 2; height: body.height
                    color: Qt.rgba(0x0D / 255, 0x1F / 255, 0x25 / 255, 0.3)

                    // The cards stack down the column; in a window too short for them they keep their
                    // least heights and the column scrolls.
                    OverflowScroll {
                        id: sourceScroll
                        objectName: "sourceScroll"
                        anchors.fill: parent
                        contentMinimum: 32 + root.laidOutMinimum(sourceColumnLayout)

                        ColumnLayout {
                            id: sourceColumnLayout
                            x: 16; y: 16
                            width: sourceColumn.width - 32
                            height: sourceScroll.contentHeight - 32
                            spacing: 16

                            Loader {
                                objectName: "dropZoneOverlay"
                                active: !root.app.inputLoaded && !root.app.inputLoading
                                visible: active
                                Layout.fillWidth: true; Layout.preferredHeight: 200
                                sourceComponent: DropZoneOverlay { app: root.app }
                            }
                            Loader {
                                objectName: "preparingAudioOverlay"
                                active: root.app.inputLoading
                                visible: active
                                // The card and the panel are as tall as their own content.
                                Layout.fillWidth: true
                                sourceComponent: PreparingAudioOverlay { app: root.app }
                            }
                            Loader {
                                objectName: "sourcePanel"
                                active: root.app.inputLoaded && !root.app.inputLoading
                                visible: active
                                Layout.fillWidth: true
                                sourceComponent: SourcePanel { app: root.app }
                            }
                            Loader {
                                objectName: "statusMessageBar"
                                active: root.app.statusMessage !== ""
                                visible: active
                                Layout.fillWidth: true; Layout.preferredHeight: 40
                                sourceComponent: StatusMessageBar { app: root.app }
                            }
                            Loader {
                                objectName: "generationsPanel"
                                active: root.app.libraryEntryCount > 0
                                visible: active
                                Layout.fillWidth: true; Layout.fillHeight: true
                                Layout.minimumHeight: item ? item.minimumHeight : 0
                                sourceComponent: GenerationsPanel { app: root.app }
                            }
                            Loader {
                                objectName: "resultsEmptyState"
                                active: root.app.libraryEntryCount === 0
                                visible: active
                                Layout.fillWidth: true; Layout.fillHeight: true
                                Layout.minimumHeight: item ? item.minimumHeight : 0
                                sourceComponent: ResultsEmptyState { app: root.app }
                            }
                        }
                    }
                }
                Rectangle {
                    x: (body.width - 1) / 2; width: 1; height: body.height
                    color: Qt.rgba(0x2D / 255, 0x4A / 255, 0x52 / 255, 0.4)
                }
                Item {
                    id: modeColumn
                    objectName: "modeColumn"
                    x: (body.width - 1) / 2 + 1; width: (body.width - 1) / 2; height: body.height

                    Loader {
                        objectName: "generatingPulse"
                        active: root.app.generating
                        x: 0; y: modeColumn.height - 100
                        width: modeColumn.width; height: 100
                        sourceComponent: GeneratingPulse { app: root.app }
                    }
                    Loader {
                        objectName: "dreamscapePanel"
                        active: root.app.activeMode === 0
                        anchors.fill: parent
                        sourceComponent: DreamscapePanel { app: root.app }
                        onLoaded: revealPage.createObject(item, { target: item }).start()
                    }
                    Loader {
                        objectName: "customPanel"
                        active: root.app.activeMode === 1
                        // The Custom page fills the column and insets its own sections.
                        anchors.fill: parent
                        sourceComponent: CustomPanel { app: root.app }
                        onLoaded: revealPage.createObject(item, { target: item }).start()
                    }
                }
            }
        }

        // 7-11. Dialogs over everything else, each while its flag holds. A dialog takes the keyboard
        // focus when it opens, so nothing behind it can be typed into or triggered by a key; the keys it
        // leaves climb to the window's handler.
        Loader {
            objectName: "modulePickerDialog"
            anchors.fill: parent
            active: root.app.modulePickerOpen
            sourceComponent: ModulePickerDialog { app: root.app }
        }
        Loader {
            objectName: "savePresetDialog"
            anchors.fill: parent
            active: root.app.savePresetDialogOpen
            sourceComponent: SavePresetDialog { app: root.app }
            onLoaded: root.focusDialog(item)
        }
        Loader {
            objectName: "deletePresetDialog"
            anchors.fill: parent
            active: root.app.deletePresetDialogOpen
            sourceComponent: DeletePresetDialog { app: root.app }
            onLoaded: root.focusDialog(item)
        }
        Loader {
            objectName: "chainSeedDialog"
            anchors.fill: parent
            active: root.app.seedDialogOpen
            sourceComponent: ChainSeedDialog { app: root.app }
            onLoaded: {
                revealDialog.createObject(item, { target: item, duration: 280 }).start()
                root.focusDialog(item)
            }
        }
        Loader {
            objectName: "settingsDialog"
            anchors.fill: parent
            active: root.app.settingsOpen
            sourceComponent: SettingsDialog { app: root.app }
            onLoaded: {
                revealDialog.createObject(item, { target: item, duration: 300 }).start()
                root.focusDialog(item)
            }
        }
        // 12. Master volume.
        Loader {
            objectName: "masterVolumePopover"
            anchors.fill: parent
            active: root.app.volumePopoverOpen
            sourceComponent: MasterVolumePopover { app: root.app }
        }
        // 13. Toast layer.
        Item {
            anchors.fill: parent
            ToastPill { objectName: "toast"; app: root.app }
        }
        // 14. Start-up intro.
        IntroOverlay {
            objectName: "introOverlay"
            app: root.app
            anchors.fill: parent
        }
        // 15. The focus scope that holds the keyboard focus, so the window's keys reach the handler above.
        FocusScope {
            id: shortcutScope
            objectName: "shortcutScope"
            anchors.fill: parent
            focus: true
        }
    }

    Component {
        id: revealPage
        NumberAnimation {
            property: "reveal"; to: 1; duration: 300
            easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut
        }
    }
    Component {
        id: revealDialog
        NumberAnimation {
            property: "reveal"; to: 1
            easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut
        }
    }

    // The least height of a column layout's shown cells: a stretching cell's minimum, any other cell's
    // preferred (or implicit) height, with the spacing between them.
    function laidOutMinimum(layout: Item): real {
        let total = 0
        let shown = 0
        for (let i = 0; i < layout.children.length; ++i) {
            const cell = layout.children[i]
            if (!cell.visible) continue
            total += cell.Layout.fillHeight ? Math.max(0, cell.Layout.minimumHeight)
                   : cell.Layout.preferredHeight >= 0 ? cell.Layout.preferredHeight : cell.implicitHeight
            ++shown
        }
        return total + Math.max(0, shown - 1) * layout.spacing
    }

    // Whether the item is a text field the user can type into (any editable TextInput or TextEdit,
    // the Controls' fields included).
    function typingInto(item: Item): bool {
        return (item instanceof TextInput || item instanceof TextEdit) && !item.readOnly
    }

    // A dialog that opens takes the keyboard focus; the item that had it gets it back when the dialog
    // closes.
    property Item focusBeforeDialog: null
    function focusDialog(dialog: Item) {
        focusBeforeDialog = activeFocusItem
        dialog.forceActiveFocus()
    }

    // When the focused element goes away (a dialog closes), the focus returns to where it was before
    // the dialog opened, or else to the window's scope, so that the window's shortcuts keep working.
    onActiveFocusItemChanged: {
        // A dialog's loader, itself a focus scope, keeps the focus once its dialog is gone.
        if (activeFocusItem && activeFocusItem !== contentItem && !(activeFocusItem instanceof Loader)) return
        const previous = focusBeforeDialog
        focusBeforeDialog = null
        if (previous && previous.visible && previous.enabled) previous.forceActiveFocus()
        else shortcutScope.forceActiveFocus()
    }

    Component.onCompleted: {
        room.fitWindow()
        shortcutScope.forceActiveFocus()
    }
}
