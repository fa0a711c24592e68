// A 36 x 36 square icon button with a centred icon and a tooltip (the header's buttons, the Custom
// page's seed actions). It acts on a click: a press and a release inside it. The background and the
// icon's tint may change under the pointer; the tint then eases over `tintDuration` ms.
import QtQuick
import Nimbral

Rectangle {
    id: button
    property string glyph
    property color tint
    property color hoverTint: tint
    property int tintDuration: 0
    property color hoverColor: Qt.rgba(1, 1, 1, 0.06)
    property color pressColor: Qt.rgba(1, 1, 1, 0.1)
    property int iconSize: 16
    property string tooltip
    signal clicked()

    width: 36; height: 36
    radius: 8
    color: mouse.pressed ? pressColor : mouse.containsMouse ? hoverColor : "transparent"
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
        tint: mouse.containsMouse ? button.hoverTint : button.tint
        Behavior on tint {
            enabled: button.tintDuration > 0
            ColorAnimation { duration: button.tintDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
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
