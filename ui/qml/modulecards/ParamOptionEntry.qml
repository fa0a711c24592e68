// One option of a choice parameter's list: its name, and a check mark at the right when it is current.
import QtQuick
import Nimbral

Rectangle {
    id: entry
    property string label
    property bool selected: false
    signal clicked()

    height: 28
    radius: 4
    color: selected ? Qt.alpha(Theme.lightAccent, 0.15) : area.containsMouse ? Theme.raisedSurface : "transparent"

    Text {
        x: 10
        height: 28
        width: Math.min(implicitWidth, Math.max(0, entry.width - 20 - (entry.selected ? check.implicitWidth + 6 : 0)))
        text: entry.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.labelSize
        font.weight: entry.selected ? 600 : 400
        color: entry.selected ? Theme.lightAccent : Theme.primaryText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: check
        x: entry.width - 10 - width
        height: 28
        visible: entry.selected
        text: "✓"
        font.pixelSize: Theme.labelSize
        color: Theme.lightAccent
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ClickArea {
        id: area
        anchors.fill: parent
        onActivated: entry.clicked()
    }
}
