// The small badge after a chain preset's icon: a chain link and the number of modules in the chain, in
// the card's accent (white while the card is selected).
import QtQuick
import Nimbral

Rectangle {
    id: badge
    property int count: 0
    property bool selected: false
    property color accent

    readonly property color ink: selected ? Qt.rgba(1, 1, 1, 0.8) : accent

    width: 34; height: 16
    radius: 8
    color: selected ? Qt.rgba(1, 1, 1, 0.2) : Qt.alpha(accent, 0.15)

    Row {
        anchors.centerIn: parent
        spacing: 3
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 9
            glyph: "link"
            tint: badge.ink
        }
        Text {
            objectName: "moduleCount"
            height: 16
            text: badge.count
            font.pixelSize: Theme.captionSize
            font.weight: 800
            color: badge.ink
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
