// The ON/OFF pill of a two-state parameter: on above 0.5. A click sends the opposite of what the row
// holds now; the pill changes when the controller has stored it.
import QtQuick
import Nimbral

Rectangle {
    id: toggle
    objectName: "paramToggle"
    property Item row: null

    readonly property bool on: row !== null && row.value > 0.5

    width: 60; height: 26
    radius: 13
    color: on ? Theme.lightAccent : Theme.deepSurface
    border.width: 1
    border.color: on ? Theme.lightAccent : Theme.line

    Text {
        anchors.centerIn: parent
        text: toggle.on ? "ON" : "OFF"
        font.pixelSize: Theme.labelSize
        font.weight: 700
        color: toggle.on ? Theme.deepSurface : Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ClickArea {
        anchors.fill: parent
        onActivated: if (toggle.row) toggle.row.send(toggle.row.value > 0.5 ? 0.0 : 1.0)
    }
}
