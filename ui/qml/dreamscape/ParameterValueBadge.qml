// The dark pill at the end of the Variation and Brightness rows that names the setting in one word.
import QtQuick
import Nimbral

Rectangle {
    id: badge
    property string text

    implicitWidth: word.implicitWidth + 14
    height: 18
    radius: 9
    color: Theme.pressedSurface

    Text {
        id: word
        x: 7
        height: 18
        text: badge.text
        font.pixelSize: Theme.labelSize
        font.weight: 500
        color: Theme.mutedText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
