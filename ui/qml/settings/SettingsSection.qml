// One section of the Settings panel: a small icon and the title in capitals above a dark rounded body
// card whose rows (the section's children) stack 16 px in from its sides and 12 px from top and bottom.
import QtQuick
import Nimbral

Column {
    id: section
    property string title
    property string glyph
    default property alias rows: body.data

    spacing: 8

    Item {
        width: section.width
        height: Math.max(10, heading.implicitHeight)
        SvgIcon {
            width: 10; height: 10
            glyph: section.glyph
            tint: Theme.headingText
            Accessible.role: Accessible.Graphic
        }
        Text {
            id: heading
            x: 16
            width: parent.width - 16
            text: section.title
            font.pixelSize: Theme.bodySize
            font.weight: 600
            font.letterSpacing: 1.5
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Rectangle {
        objectName: "sectionBody"
        width: section.width
        height: body.implicitHeight + 24
        radius: Theme.panelRadius
        color: Qt.rgba(0, 0, 0, 0.22)
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.3)
        Column {
            id: body
            x: 16; y: 12
            width: parent.width - 32
        }
    }
}
