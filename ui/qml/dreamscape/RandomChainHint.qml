// Takes the chain preview's place while the random style is selected: its chain is drawn at random,
// and Variation decides how many modules it gets.
import QtQuick
import Nimbral

Item {
    height: 24
    SvgIcon {
        x: 4; y: 7.5
        width: 11; height: 11
        glyph: "die"
        tint: Theme.accent
        Accessible.role: Accessible.Graphic
    }
    Text {
        x: 21; y: 2
        height: 22
        text: "Random chain \u2014 chaos controls module count"
        font.pixelSize: Theme.labelSize
        color: Theme.mutedText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
