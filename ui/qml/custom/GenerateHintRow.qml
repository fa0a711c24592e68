// The amber line above the Custom page's generate bar that says what is still missing before the chain
// can be generated.
import QtQuick
import Nimbral

Item {
    id: hint
    property string text
    readonly property color ink: "#FF9F0A"

    height: 28

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        height: 28
        spacing: 6
        SvgIcon {
            y: 8
            width: 12; height: 12
            glyph: "warning-triangle"
            tint: hint.ink
        }
        Text {
            objectName: "generateHintText"
            height: 28
            text: hint.text
            font.pixelSize: Theme.labelSize
            font.weight: 600
            color: hint.ink
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
