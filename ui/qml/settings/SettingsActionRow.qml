// A clickable row of a Settings card: an icon, the label, an optional value or state text at the right
// and an optional chevron. Hovering shades the row while it can act; a click (press and release
// inside) reports `activated` only then. The host colours label, icon and value for its states.
import QtQuick
import QtQuick.Layouts
import Nimbral

Rectangle {
    id: row
    property string glyph
    property string label
    property string value
    property color labelColor: Theme.lightAccent
    property color iconTint: Theme.secondaryText
    property color valueColor: Theme.lightAccent
    property int valueSize: Theme.textSize
    property bool chevron: false
    property bool actionable: true
    readonly property bool hovered: touch.containsMouse

    signal activated()

    height: 24
    radius: 4
    color: hovered && actionable ? Qt.alpha(Theme.pressedSurface, 0.4) : "transparent"

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: row.chevron ? 4 : 0
        spacing: 10
        Item {
            Layout.preferredWidth: 13; Layout.fillHeight: true
            SvgIcon {
                y: 5.5
                width: 13; height: 13
                glyph: row.glyph
                tint: row.iconTint
                Accessible.role: Accessible.Graphic
            }
        }
        Text {
            Layout.fillWidth: true; Layout.fillHeight: true
            text: row.label
            font.pixelSize: Theme.textSize
            color: row.labelColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "rowValue"
            visible: row.value !== ""
            Layout.fillHeight: true
            text: row.value
            font.pixelSize: row.valueSize
            color: row.valueColor
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            visible: row.chevron
            Layout.preferredWidth: 10; Layout.fillHeight: true
            SvgIcon {
                y: 7
                width: 10; height: 10
                glyph: "chevron-right"
                tint: Theme.mutedText
                Accessible.role: Accessible.Graphic
            }
        }
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        actionable: row.actionable
        onActivated: row.activated()
    }
}
