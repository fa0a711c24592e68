// The bottom row of a result card: the save button, which exports the result to a file the user picks
// and reads "Save", "Saving…" (with a turning ring, taking no clicks) or "Saved", and "Use Seed", which
// loads the result's seed or chain back into the generator.
import QtQuick
import QtQuick.Layouts
import Nimbral

RowLayout {
    id: actions
    property Item card  // the ResultCard that holds this row
    readonly property bool showSaved: card.saved && !card.saving
    readonly property color accent: card.unset(card.accentColor) ? Theme.accent : card.accentColor
    // Each button is as wide as its content plus an equal share of the rest of the row, so the save
    // button follows its label as the state changes.
    readonly property real share: Math.max(0, card.width - 32 - spacing - saveContent.implicitWidth - seedContent.implicitWidth) / 2
    spacing: 10

    Rectangle {
        objectName: "saveButton"
        Layout.preferredWidth: saveContent.implicitWidth + actions.share
        Layout.preferredHeight: 40
        radius: Theme.panelRadius
        border.width: 1
        color: actions.showSaved ? Theme.deepSurface : Qt.alpha(actions.accent, saveArea.containsMouse ? 0.25 : 0.15)
        border.color: Qt.alpha(actions.accent, actions.showSaved ? (saveArea.containsMouse ? 0.75 : 0.6) : 0.35)
        Row {
            id: saveContent
            anchors.centerIn: parent
            spacing: 6
            SvgIcon {
                objectName: "saveIcon"
                visible: !actions.card.saving
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                glyph: actions.showSaved ? "check-mark" : "download-tray"
                tint: actions.showSaved ? actions.accent : Theme.primaryText
            }
            SvgIcon {
                objectName: "saveSpinner"
                visible: actions.card.saving
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                glyph: "open-ring"
                tint: Theme.accent
                rotation: actions.card.spinnerAngle
            }
            Text {
                objectName: "saveLabel"
                height: 40
                text: actions.card.saving ? "Saving\u2026" : actions.showSaved ? "Saved" : "Save"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.textSize
                font.weight: Font.Bold
                color: actions.showSaved ? actions.accent : Theme.primaryText
                verticalAlignment: Text.AlignVCenter
            }
        }
        ClickArea {
            id: saveArea
            objectName: "saveArea"
            anchors.fill: parent
            enabled: !actions.card.saving
            onActivated: actions.card.exportResult(actions.card.index)
        }
    }
    Rectangle {
        objectName: "useSeedButton"
        Layout.preferredWidth: seedContent.implicitWidth + actions.share
        Layout.preferredHeight: 40
        radius: Theme.panelRadius
        border.width: 1
        border.color: Theme.line
        color: seedArea.containsMouse ? Qt.alpha(Theme.deepSurface, 0.7) : Theme.deepSurface
        Row {
            id: seedContent
            anchors.centerIn: parent
            spacing: 6
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                glyph: "u-turn"
                rotation: 90
                tint: Theme.secondaryText
            }
            Text {
                height: 40
                text: "Use Seed"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.textSize
                font.weight: Font.Bold
                color: Theme.secondaryText
                verticalAlignment: Text.AlignVCenter
            }
        }
        ClickArea {
            id: seedArea
            objectName: "useSeedArea"
            anchors.fill: parent
            onActivated: actions.card.useRecipe(actions.card.index)
        }
    }
}
