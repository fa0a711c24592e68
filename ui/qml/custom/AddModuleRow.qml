// The dashed "+ Add Module" row below the chain's cards. A click opens the module picker, or closes it
// when it is open.
import QtQuick
import Nimbral

Rectangle {
    id: row
    required property MainWindow app

    height: 44
    radius: Theme.panelRadius
    color: area.pressed ? Qt.alpha(Theme.lightAccent, 0.12)
         : area.containsMouse ? Qt.alpha(Theme.lightAccent, 0.06) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: "Add Module"

    DashedFrame {
        objectName: "addModuleFrame"
        anchors.fill: parent
        radius: Theme.panelRadius
        strokeWidth: 1.5
        dashPattern: [4, 8 / 3]   // 6 px dashes, 4 px gaps
        strokeColor: Qt.alpha(Theme.lightAccent, area.containsMouse ? 0.55 : 0.35)
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        Text {
            height: 44
            text: "+"
            font.pixelSize: 18
            font.weight: 700
            color: Theme.lightAccent
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            height: 44
            text: "Add Module"
            font.pixelSize: Theme.bodySize
            font.weight: 600
            color: Theme.lightAccent
            verticalAlignment: Text.AlignVCenter
        }
    }
    ClickArea {
        id: area
        anchors.fill: parent
        onActivated: row.app.modulePickerOpen = !row.app.modulePickerOpen
    }
}
