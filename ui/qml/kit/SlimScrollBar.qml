// A scrolling column's vertical scroll bar (the Settings column, a page too tall for its window): 14 px
// wide at the right edge, shown only while the column is taller than its view; a slim light handle that
// brightens on hover and while dragged.
import QtQuick
import QtQuick.Controls
import Nimbral

ScrollBar {
    id: bar
    implicitWidth: 14
    padding: 4
    minimumSize: 0.1
    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    contentItem: Rectangle {
        implicitWidth: 6
        radius: 3
        color: Qt.rgba(1, 1, 1, bar.pressed ? 0.35 : bar.hovered ? 0.25 : 0.15)
    }
    background: Item {}
}
