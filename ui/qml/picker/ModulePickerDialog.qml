// The sheet that adds modules to the Custom chain (or, while the chain has no source module, chooses
// one): a title, "Done", the search band and the catalogue grouped by category, over a dimmed window. A
// click on a tile adds its module and keeps the sheet open; "Done" or a click beside the sheet empties
// the search and closes it. The sheet gives keys no meaning of its own; the window keeps the keys of
// the page behind it from acting while the sheet is open.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: picker
    required property MainWindow app
    readonly property real sheetWidth: Math.min(width - 64, 620)

    function close() {
        app.moduleSearchText = ""
        app.invoke_module_search_edited()
        app.modulePickerOpen = false
    }

    Rectangle {
        objectName: "modulePickerBackdrop"
        anchors.fill: parent
        color: "#99000000"
        MouseArea {
            objectName: "modulePickerBackdropArea"
            anchors.fill: parent
            onClicked: picker.close()
        }
    }
    RectangularGlow {
        x: sheet.x; y: sheet.y + 12
        width: sheet.width; height: sheet.height
        glowRadius: 16
        spread: 0
        cornerRadius: Theme.cardRadius + glowRadius
        color: "#7F000000"
    }
    Rectangle {
        id: sheet
        objectName: "modulePickerSheet"
        x: (picker.width - width) / 2; y: picker.height * 0.1
        width: picker.sheetWidth; height: picker.height * 0.8
        radius: Theme.cardRadius
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.5)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dialogSurfaceTop }
            GradientStop { position: 1; color: Theme.dialogSurface }
        }

        // Takes every press on the sheet that no control takes, so it never reaches the backdrop.
        MouseArea { anchors.fill: parent }

        Item {
            width: sheet.width; height: 52
            Text {
                objectName: "modulePickerTitle"
                anchors.centerIn: parent
                text: picker.app.chainNeedsSource ? "Choose Source Module" : "Add Module"
                font.pixelSize: 16
                font.weight: 700
                color: Theme.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                objectName: "modulePickerDone"
                x: sheet.width - 68; y: 11
                width: 52; height: 30
                radius: Theme.buttonRadius
                color: doneArea.pressed ? Qt.rgba(1, 1, 1, 0.1) : doneArea.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                ClickArea {
                    id: doneArea
                    anchors.fill: parent
                    onActivated: picker.close()
                }
                Text {
                    anchors.centerIn: parent
                    text: "Done"
                    font.pixelSize: 14
                    font.weight: 600
                    color: doneArea.containsMouse ? Theme.primaryText : Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        ModuleSearchField {
            y: 52
            width: sheet.width; height: 48
            app: picker.app
        }
        Rectangle {
            y: 100
            width: sheet.width; height: 1
            color: Theme.line
        }
        Flickable {
            id: list
            objectName: "moduleCatalogList"
            y: 101
            width: sheet.width
            // A short catalogue leaves the space below it empty.
            height: Math.max(0, Math.min(sheet.height - 101, contentHeight))
            contentWidth: width
            contentHeight: rows.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: rows
                x: 20; y: 20
                width: list.width - 40
                Repeater {
                    objectName: "moduleCatalogRows"
                    model: picker.app.moduleCatalogRows
                    delegate: ModuleCatalogRowView {
                        width: rows.width
                        app: picker.app
                    }
                }
            }
        }
    }
}
