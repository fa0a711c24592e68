// The outlined "Custom" chip after a settings preset's icon, shown when the preset keeps a recipe.
import QtQuick
import Nimbral

Rectangle {
    id: chip
    property bool selected: false

    width: 48; height: 16
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: selected ? Qt.rgba(1, 1, 1, 0.35) : Qt.alpha(Theme.mutedText, 0.4)

    Text {
        anchors.fill: parent
        text: "Custom"
        font.pixelSize: Theme.captionSize
        font.weight: 800
        color: chip.selected ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
