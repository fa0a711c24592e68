// The stereo spread of a module that takes one: "Stereo Spread" with the amount in percent, over a thin
// slider from 0 to 1. A press with any button sends the amount under the pointer at once, and so does
// every move while pressed, also beyond the ends (clamped); the release sends nothing. The slider shows
// the spread the card's row holds.
import QtQuick
import Nimbral

Column {
    id: spreadRow
    objectName: "stereoSpreadRow"
    property Item card: null

    readonly property real spread: card ? card.spread : 0
    readonly property string readout: {
        const n = Math.fround(spread * 100)
        return String(n < 0 ? -Math.round(-n) : Math.round(n)) + "%"
    }

    function report(pointerX: real) {
        if (!card || width <= 0) return
        card.setSpread(Math.max(0, Math.min(1, pointerX / width)))
    }

    spacing: 4

    Item {
        width: spreadRow.width
        height: Math.max(label.implicitHeight, readoutText.implicitHeight)
        Text {
            id: label
            height: parent.height
            text: "Stereo Spread"
            font.pixelSize: Theme.labelSize
            color: Theme.secondaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: readoutText
            objectName: "spreadReadout"
            x: parent.width - width
            height: parent.height
            text: spreadRow.readout
            font.family: "Inter Tabular"
            font.pixelSize: Theme.labelSize
            color: spreadRow.spread > 0.001 ? Theme.primaryText : Theme.mutedText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Item {
        objectName: "spreadSlider"
        width: spreadRow.width
        height: 24
        readonly property real fillWidth: width * SliderGeometry.share(spreadRow.spread, 0, 1)

        Rectangle { y: 10; width: parent.width; height: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.12) }
        Rectangle {
            objectName: "spreadFill"
            y: 10; width: parent.fillWidth; height: 4; radius: 2
            color: Qt.alpha(Theme.lightAccent, 0.45)
        }
        Rectangle {
            objectName: "spreadThumb"
            x: SliderGeometry.thumbX(parent.fillWidth, width); y: 5
            width: 14; height: 14; radius: 7
            color: Theme.lightAccent
            SheenBorder { anchors.fill: parent; radius: 7 }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            cursorShape: Qt.PointingHandCursor
            onPressed: (mouse) => spreadRow.report(mouse.x)
            onPositionChanged: (mouse) => { if (pressed) spreadRow.report(mouse.x) }
        }
    }
}
