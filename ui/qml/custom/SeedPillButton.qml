// A small dark pill of the seed header with an icon and a label ("Edit Seed", "Copy Seed"). It acts on a
// click: a left press and a release inside it; Space acts while it has the keyboard focus.
import QtQuick
import Nimbral

Rectangle {
    id: pill
    property string glyph
    property string label
    signal activated()

    implicitWidth: 10 + 12 + 6 + caption.implicitWidth + 10
    width: implicitWidth
    height: 26
    radius: 13
    color: area.pressed ? Qt.lighter(Theme.deepSurface, 1.5)
         : area.containsMouse ? Qt.lighter(Theme.deepSurface, 1.3) : Theme.deepSurface
    border.width: 1
    border.color: activeFocus ? "#81E6D9" : Theme.line
    activeFocusOnTab: true
    Keys.onSpacePressed: pill.activated()
    Accessible.role: Accessible.Button
    Accessible.name: label

    SvgIcon {
        x: 10; y: 7
        width: 12; height: 12
        glyph: pill.glyph
        tint: Theme.secondaryText
    }
    Text {
        id: caption
        x: 28
        height: 26
        text: pill.label
        font.pixelSize: Theme.labelSize
        font.weight: 500
        color: Theme.secondaryText
        verticalAlignment: Text.AlignVCenter
    }
    ClickArea {
        id: area
        anchors.fill: parent
        onActivated: pill.activated()
    }
}
