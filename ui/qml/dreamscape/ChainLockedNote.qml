// The teal note above the parameter rows while a saved chain preset is applied: the chain decides the
// sound, so it names the preset, offers its seed as a chip that opens the chain in the Custom editor,
// a × that removes the preset, and says that only Duration still applies.
import QtQuick
import Nimbral

Rectangle {
    id: note
    required property MainWindow app

    height: 52
    radius: Theme.panelRadius
    color: Qt.alpha(Theme.accent, 0.1)
    border.width: 1
    border.color: Qt.alpha(Theme.accent, 0.3)

    // The top row: icon, title, seed chip, then the × at the right edge. The title keeps its natural
    // width and is elided when the row is too narrow for it; the chip follows it directly.
    Item {
        id: topRow
        x: 12; y: 10
        width: note.width - 24
        height: 20

        readonly property bool hasSeed: note.app.chainPresetSeed !== ""
        readonly property real chipWidth: seedChip.item ? seedChip.item.width : 0
        readonly property real titleRoom: width - 12 - 8 - (hasSeed ? chipWidth + 8 : 0) - 8 - 20

        SvgIcon {
            y: 4
            width: 12; height: 12
            glyph: "link"
            tint: Theme.accent
            Accessible.role: Accessible.Graphic
        }
        PlainLabel {
            id: title
            objectName: "chainPresetTitle"
            x: 20
            width: Math.max(0, Math.min(implicitWidth, topRow.titleRoom))
            height: 20
            text: note.app.chainPresetName
            font.weight: 600
            verticalAlignment: Text.AlignVCenter
        }
        Loader {
            id: seedChip
            objectName: "chainSeedChip"
            x: title.x + title.width + 8
            active: topRow.hasSeed
            sourceComponent: ChainSeedChip {
                seed: note.app.chainPresetSeed
                onClicked: note.app.invoke_edit_chain_preset()
            }
        }
        Rectangle {
            objectName: "clearChainPresetButton"
            x: topRow.width - 20
            width: 20; height: 20
            radius: 10
            color: closeTouch.containsMouse ? Qt.alpha(Theme.mutedText, 0.15) : "transparent"
            Text {
                anchors.fill: parent
                text: "\u00D7"
                font.pixelSize: 14
                font.weight: 700
                color: Theme.mutedText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ClickArea {
                id: closeTouch
                anchors.fill: parent
                onActivated: note.app.invoke_clear_chain_preset()
            }
        }
    }
    Text {
        x: 12; y: 34
        width: note.width - 24
        text: "Parameters are set by the chain \u2014 adjust Duration only"
        font.pixelSize: Theme.captionSize
        font.weight: 500
        color: Theme.mutedText
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
