// The thin rule between two rows of a Settings card: 13 px high, the 1-px line 6 px down, starting
// 30 px in from the left and running to the right edge.
import QtQuick
import Nimbral

Item {
    height: 13
    Rectangle {
        x: 30; y: 6
        width: parent.width - 30; height: 1
        color: Qt.alpha(Theme.line, 0.3)
    }
}
