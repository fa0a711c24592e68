// One drifting, softly glowing dot of the start-up intro.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: dot
    required property var modelData
    property real areaWidth
    property real areaHeight
    property real clockTime
    property bool still

    readonly property real size: modelData.size
    readonly property real t: still ? 0 : Math.max(0, (clockTime / 1000 - modelData.delay) / modelData.period)
    readonly property real degree: Math.PI / 180

    x: areaWidth * modelData.x + 8 * Math.sin(t * 360 * degree)
    y: areaHeight * modelData.y + 6 * Math.cos(t * 252 * degree)
    width: 2 * size; height: 2 * size
    opacity: still ? 0.2 : 0.2 + 0.1 * Math.sin(t * 180 * degree)

    RectangularGlow {
        anchors.fill: parent
        glowRadius: 3 * dot.size
        cornerRadius: dot.size + glowRadius
        color: Qt.rgba(0x4F / 255, 0xD1 / 255, 0xC5 / 255, 0.5)
    }
    Rectangle {
        anchors.fill: parent
        radius: dot.size
        color: "#81E6D9"
    }
}
