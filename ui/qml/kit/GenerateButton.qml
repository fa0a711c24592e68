// The idle face of a generate card: the word "Generate" in the middle of the card. The host draws the
// card and takes the clicks; the face fills the card.
import QtQuick
import Nimbral

Item {
    Text {
        objectName: "generateLabel"
        anchors.centerIn: parent
        text: "Generate"
        font.pixelSize: Theme.pillLabelSize
        font.weight: 600
        color: "#FFFFFF"
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
