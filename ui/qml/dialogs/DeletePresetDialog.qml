// The confirmation before a saved preset is deleted: "Delete Preset", a message naming the preset, and
// Cancel and Delete on a small card over a dimmed backdrop. Delete asks the controller, which closes the
// dialog and deletes the preset it remembered; Cancel, or a click anywhere but the two buttons, closes
// it without telling the controller. Escape does nothing here (the window swallows it while this dialog
// is open). A name too long for the card is cut short with an ellipsis.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

FocusScope {
    id: dialog
    required property MainWindow app

    function cancel() {
        const window = app
        window.deletePresetName = ""
        window.deletePresetDialogOpen = false
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: "Delete Preset"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    // The card takes no clicks of its own: one on its title, message or empty space cancels too.
    ClickArea {
        objectName: "deletePresetBackdrop"
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        onActivated: dialog.cancel()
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
        objectName: "deletePresetCard"
        width: 360; height: 190
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        radius: Theme.cardRadius
        color: Theme.dialogSurface
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.5)

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: "Delete Preset"
                font.pixelSize: 15
                font.weight: 800
                color: Theme.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "deletePresetMessage"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: "Are you sure you want to delete \"" + dialog.app.deletePresetName + "\"? This cannot be undone."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop
                font.pixelSize: Theme.bodySize
                font.weight: 500
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.fillHeight: false
                spacing: 8
                Rectangle {
                    objectName: "deletePresetCancel"
                    Layout.preferredWidth: 84; Layout.preferredHeight: 34
                    radius: Theme.buttonRadius
                    color: cancelTouch.containsMouse ? Theme.pressedSurface : Theme.raisedSurface
                    ButtonLabel { text: "Cancel"; font.weight: 600; color: Theme.secondaryText }
                    ClickArea {
                        id: cancelTouch
                        anchors.fill: parent
                        onActivated: dialog.cancel()
                    }
                }
                Rectangle {
                    objectName: "deletePresetConfirm"
                    Layout.preferredWidth: 84; Layout.preferredHeight: 34
                    radius: Theme.buttonRadius
                    color: deleteTouch.pressed ? Qt.darker(Theme.danger, 1.25)
                         : deleteTouch.containsMouse ? Qt.darker(Theme.danger, 1.1) : Theme.danger
                    Behavior on color {
                        ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
                    }
                    ButtonLabel { text: "Delete"; font.weight: 700; color: "#FFFFFF" }
                    ClickArea {
                        id: deleteTouch
                        anchors.fill: parent
                        onActivated: dialog.app.invoke_confirm_delete_preset()
                    }
                }
            }
        }
    }

    component ButtonLabel: Text {
        anchors.fill: parent
        font.pixelSize: Theme.bodySize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
