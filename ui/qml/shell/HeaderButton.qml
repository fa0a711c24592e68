// A 36 x 36 square header button with a centred icon and a tooltip.
import QtQuick
import Nimbral

Rectangle {
    id: button
    property string glyph
    property color tint
    property int iconSize: 16
    property string tooltip
    signal clicked()

    width: 36; height: 36
    radius: 8
    color: mouse.pressed ? Qt.rgba(1, 1, 1, 0.1) : mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: "#81E6D9"
    activeFocusOnTab: true
    Keys.onSpacePressed: button.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    SvgIcon {
        x: (36 - button.iconSize) / 2; y: x
        width: button.iconSize; height: button.iconSize
        glyph: button.glyph
        tint: button.tint
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ShellTooltip { text: button.tooltip }
}
