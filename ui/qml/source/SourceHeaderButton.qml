// One of the source panel's 28 x 28 header buttons: a face (circle or rounded square) whose colour the
// panel gives from the button's hover and press, a centred tinted icon and a tooltip. While a generation
// runs the button is dimmed, shows the plain cursor and does not act; `touchable` false also takes away
// its hover and press (the tooltip stays).
import QtQuick
import Nimbral

Item {
    id: button
    property bool generating: false
    property bool touchable: true
    property string glyph
    property int iconSize: 16
    property color tint: Theme.primaryText
    property int tintDuration: 0
    property real faceRadius: 14
    property color faceColor: "transparent"
    property int faceDuration: 0
    property string tooltip
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    signal activated()

    width: 28; height: 28
    opacity: generating ? 0.4 : 1
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        objectName: button.objectName + "Face"
        anchors.fill: parent
        radius: button.faceRadius
        color: button.faceColor
        Behavior on color {
            enabled: button.faceDuration > 0
            ColorAnimation { duration: button.faceDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }
    ClickArea {
        id: area
        objectName: button.objectName + "Area"
        anchors.fill: parent
        enabled: button.touchable
        actionable: !button.generating
        onActivated: button.activated()
    }
    SvgIcon {
        objectName: button.objectName + "Icon"
        x: (28 - button.iconSize) / 2; y: x
        width: button.iconSize; height: button.iconSize
        glyph: button.glyph
        tint: button.tint
        Behavior on tint {
            enabled: button.tintDuration > 0
            ColorAnimation { duration: button.tintDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }
    ShellTooltip { text: button.tooltip }
}
