// The applied chain preset's seed as a teal chip ("# 1234"); a click opens the chain in the Custom editor.
// The chip is 72 px wide, and wider only where a long seed would otherwise spill over its ends.
import QtQuick
import Nimbral

Rectangle {
    id: chip
    property string seed
    signal clicked()

    width: Math.max(72, seedRow.implicitWidth + 12); height: 18
    radius: 9
    color: Qt.alpha(Theme.accent, touch.containsMouse ? 0.25 : 0.15)

    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: chip.clicked()
    }
    Row {
        id: seedRow
        anchors.centerIn: parent
        spacing: 3
        Text {
            height: 18
            text: "#"
            font.pixelSize: 9
            font.weight: 800
            color: Theme.accent
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "chainSeedText"
            height: 18
            text: chip.seed
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            font.weight: 700
            color: Theme.accent
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
