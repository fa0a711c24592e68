// One chip of the chain summary: the module's icon in the module's colour and its name, on a faint
// pill 22 px high, as wide as its name needs.
import QtQuick
import Nimbral

Item {
    id: chip
    required property string moduleId
    required property string name
    required property color color

    width: 8 + 10 + 4 + label.implicitWidth + 8
    height: 22

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Qt.rgba(1, 1, 1, 0.06)
    }
    SvgIcon {
        x: 8; y: 6
        width: 10; height: 10
        source: ModuleIcons.moduleIconFor(chip.moduleId)
        tint: chip.color
        Accessible.role: Accessible.Graphic
    }
    Text {
        id: label
        x: 22
        height: 22
        text: chip.name
        textFormat: Text.PlainText
        font.pixelSize: Theme.labelSize
        color: Theme.secondaryText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
