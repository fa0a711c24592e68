// A dark, outlined button of the dialogs: a rounded box (a pill unless `radius` says otherwise) with a
// faint light border that darkens on hover and more on press, holding a label, an icon, or the icon
// before the label. It acts on a click (press and release inside).
import QtQuick
import Nimbral

Rectangle {
    id: button
    property string text
    // An icon of ui/icons before the label; none while empty.
    property string glyph
    property real iconSize: 14
    property color iconTint: Theme.secondaryText
    property color textColor: Theme.secondaryText
    property int fontSize: Theme.bodySize
    property int fontWeight: 600
    // The darkness while pressed (0.25 at rest, 0.30 hovered).
    property real pressedAlpha: 0.38
    property real horizontalPadding: 12
    readonly property bool hovered: touch.containsMouse
    readonly property bool pressed: touch.pressed

    signal activated()

    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    implicitHeight: 32
    radius: height / 2
    color: Qt.rgba(0, 0, 0, pressed ? pressedAlpha : hovered ? 0.30 : 0.25)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.14)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        SvgIcon {
            visible: button.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: button.iconSize; height: button.iconSize
            glyph: button.glyph !== "" ? button.glyph : "circle"
            tint: button.iconTint
            Accessible.role: Accessible.Graphic
        }
        Text {
            visible: button.text !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.textColor
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: button.activated()
    }
}
