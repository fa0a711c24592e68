// A button that spans a Settings card ("Clear Library Data", "Test All DSP Modules"): an icon and the
// label in the card's ink colour while it can act, with a tinted background on hover and press; muted,
// flat and with the plain cursor while it cannot, when a click does nothing. An optional hint follows
// the label at the right.
import QtQuick
import QtQuick.Layouts
import Nimbral

Rectangle {
    id: button
    property string glyph
    property string label
    property string hint
    property bool active: true
    property color ink: Theme.lightAccent
    // The icon's alpha while active and not hovered.
    property real iconRestAlpha: 1
    readonly property bool hovered: touch.containsMouse
    readonly property bool pressed: touch.pressed
    readonly property color labelColor: active ? ink : Theme.mutedText

    signal activated()

    height: 24
    radius: Theme.chipRadius
    color: !active ? "transparent" : pressed ? Qt.alpha(ink, 0.15) : hovered ? Qt.alpha(ink, 0.08) : "transparent"

    RowLayout {
        anchors.fill: parent
        spacing: 10
        Item {
            Layout.preferredWidth: 13; Layout.fillHeight: true
            SvgIcon {
                objectName: "buttonIcon"
                y: 5.5
                width: 13; height: 13
                glyph: button.glyph
                tint: !button.active ? Qt.alpha(Theme.mutedText, 0.3)
                      : button.hovered ? button.ink : Qt.alpha(button.ink, button.iconRestAlpha)
                Accessible.role: Accessible.Graphic
            }
        }
        Text {
            Layout.fillWidth: true; Layout.fillHeight: true
            text: button.label
            font.pixelSize: Theme.textSize
            color: button.labelColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "buttonHint"
            visible: button.hint !== ""
            Layout.fillHeight: true
            text: button.hint
            font.pixelSize: Theme.bodySize
            color: Theme.mutedText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        actionable: button.active
        onActivated: button.activated()
    }
}
