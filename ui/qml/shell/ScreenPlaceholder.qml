// An empty panel that holds the place and size of a screen that is not built yet.
import QtQuick
import Nimbral

Rectangle {
    id: placeholder
    property string screenName
    // The entrance value that the window animates to 1 when the screen is created.
    property real reveal: 0
    color: Qt.rgba(1, 1, 1, 0.02)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.06)
    radius: 12
    opacity: 0.4 + 0.6 * Math.min(1, Math.max(0, reveal))
    Accessible.name: screenName
}
