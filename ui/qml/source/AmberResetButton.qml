// The small amber "Reset" pill at the right end of the trim and filter rows. It fades in while there is
// something to reset and takes clicks only then, and never while a generation runs.
import QtQuick
import Nimbral

Item {
    id: button
    // Something to reset: the pill is shown and can be clicked.
    property bool shown: false
    property bool interactive: true
    signal activated()

    width: 52; height: 22
    opacity: shown ? 1 : 0
    // Faded out it is not there for a screen reader either. Its cell in the row keeps its width.
    visible: opacity > 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut }
    }

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Qt.alpha(Theme.amber, area.containsMouse ? 0.2 : 0.12)
        border.width: 1
        border.color: Qt.alpha(Theme.amber, 0.35)
    }
    Text {
        anchors.fill: parent
        text: "Reset"
        font.pixelSize: Theme.labelSize
        font.weight: 600
        color: Theme.amber
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.Button
        Accessible.name: text
    }
    ClickArea {
        id: area
        objectName: button.objectName + "Area"
        anchors.fill: parent
        enabled: button.shown && button.interactive
        onActivated: button.activated()
    }
}
