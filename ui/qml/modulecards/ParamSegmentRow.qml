// The options of a parameter with one to six of them, side by side 3 px apart across the row: option k
// stands for the value min + k. The segment of the option the value stands on is highlighted; a click on
// a segment sends its value (also when it is already the current one), and the highlight follows when
// the controller has stored it.
import QtQuick
import Nimbral

Row {
    id: segments
    objectName: "segmentRow"
    property Item row: null

    readonly property int count: row ? Math.max(0, Math.min(6, row.optionCount)) : 0
    // Each segment takes its label's width plus an equal share of what the labels leave free.
    readonly property real labelsWidth: {
        let sum = 0
        for (let k = 0; k < count; ++k) sum += labelWidth(k)
        return sum
    }
    readonly property real share: count > 0 ? (width - 3 * (count - 1) - labelsWidth) / count : 0

    // Measured in the selected weight, so that no segment changes width when the selection moves.
    function labelWidth(k: int): real {
        return Math.ceil(metrics.advanceWidth(row ? row.optionAt(k) : ""))
    }

    spacing: 3
    height: 26

    FontMetrics { id: metrics; font.family: "Inter"; font.pixelSize: Theme.captionSize; font.weight: 700 }

    Repeater {
        model: segments.count
        delegate: Rectangle {
            id: cell
            required property int index
            readonly property bool selected: segments.row !== null && segments.row.selectedIndex === index

            objectName: "segmentCell" + index
            width: Math.max(0, segments.labelWidth(index) + segments.share)
            height: 26
            radius: 6
            color: selected ? Qt.rgba(1, 1, 1, 0.2) : Theme.deepSurface
            border.width: selected ? 0 : 1
            border.color: Theme.line

            Loader {
                anchors.fill: parent
                active: cell.selected
                sourceComponent: SheenBorder {
                    radius: 6
                    topColor: Qt.rgba(1, 1, 1, 0.3)
                    bottomColor: Qt.rgba(1, 1, 1, 0.06)
                }
            }
            Text {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 4)
                horizontalAlignment: Text.AlignHCenter
                text: segments.row ? segments.row.optionAt(cell.index) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.captionSize
                font.weight: cell.selected ? 700 : 400
                color: cell.selected ? Theme.primaryText : Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ClickArea {
                anchors.fill: parent
                onActivated: if (segments.row) segments.row.send(segments.row.min + cell.index)
            }
        }
    }
}
