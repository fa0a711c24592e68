// The two texts of a Dreamscape card below its 16 px header: the name on one line, elided, and a second
// line that wraps and is cut with an ellipsis where the card ends. White while the card is selected.
import QtQuick
import Nimbral

Item {
    id: texts
    property string name
    property string secondLine
    property bool selected: false
    property color restSecondColor

    x: 12; y: 34
    width: parent.width - 24
    height: parent.height - y - 12

    PlainLabel {
        id: nameText
        objectName: "cardName"
        width: texts.width
        text: texts.name
        font.pixelSize: Theme.bodySize
        font.weight: 700
        color: texts.selected ? "#FFFFFF" : Theme.primaryText
    }
    Text {
        objectName: "cardSecondLine"
        y: nameText.height + 6
        width: texts.width
        height: texts.height - y
        text: texts.secondLine
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
        font.pixelSize: Theme.labelSize
        font.weight: 600
        color: texts.selected ? Qt.rgba(1, 1, 1, 0.8) : texts.restSecondColor
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
