// What every tooltip looks like: a small box with softened corners and a thin border around a short
// plain text, 9 px from the sides and 6 px from the top and bottom. Its size follows the text.
import QtQuick
import Nimbral

Rectangle {
    id: body
    property string text
    // Follows the colour scheme of the window's palette (the popup passes it on).
    property bool darkScheme: true

    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 12
    radius: 4
    border.width: 1
    color: darkScheme ? "#2C2C2C" : "#F0F0F0"
    border.color: darkScheme ? "#14FFFFFF" : "#73000000"

    Text {
        id: label
        objectName: "tooltipText"
        x: 9; y: 6
        width: body.width - 18
        height: body.height - 12
        text: body.text
        textFormat: Text.PlainText
        color: body.darkScheme ? "#FFFFFF" : "#E6000000"
        font.pixelSize: Theme.bodySize
    }
}
