// The "No audio loaded" line that a player shows without a sound, centred in its parent.
import QtQuick
import Nimbral

Item {
    Text {
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        text: "No audio loaded"
        font.pixelSize: 13
        color: "#90A39F"
        Accessible.name: text
    }
}
