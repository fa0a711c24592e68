// "No result yet", centred on the face of a card whose row holds no result.
import QtQuick
import Nimbral

Item {
    Text {
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        text: "No result yet"
        font.pixelSize: Theme.bodySize
        color: Theme.mutedText
        Accessible.name: text
    }
}
