// The italic hint of the trim and filter rows: two lines on top of each other that cross-fade, the
// first while nothing is chosen yet (what to do), the second once something is (what happens).
import QtQuick
import Nimbral

Item {
    id: hint
    property string idleText
    property string activeText
    property bool active: false

    component HintLine: Text {
        anchors.fill: parent
        font.pixelSize: Theme.labelSize
        font.italic: true
        color: Qt.alpha(Theme.primaryText, 0.65)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        // Only the line that shows is read out.
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut }
        }
    }
    HintLine {
        objectName: hint.objectName + "Idle"
        text: hint.idleText
        opacity: hint.active ? 0 : 1
    }
    HintLine {
        objectName: hint.objectName + "Active"
        text: hint.activeText
        opacity: hint.active ? 1 : 0
    }
}
