// The still teal outline on the edge of a generate card while a generation runs under reduced motion.
import QtQuick
import Nimbral

Rectangle {
    color: "transparent"
    radius: Theme.pillRadius
    border.width: 1.5
    border.color: Qt.alpha(Theme.accent, 0.5)
}
