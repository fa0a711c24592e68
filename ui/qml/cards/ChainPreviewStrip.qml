// The module chain of the current Dreamscape selection as one row of small chips, left to right, joined
// by chevrons: each chip shows its module's icon in the module's category colour and its name. The row
// keeps its natural width and scrolls sideways when it is wider than the strip. It only displays.
import QtQuick
import Nimbral

Flickable {
    id: strip
    property var chips: null

    height: 24
    contentWidth: row.width
    contentHeight: 24
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds

    Row {
        id: row
        objectName: "chainPreviewRow"
        height: 24
        leftPadding: 4; rightPadding: 4
        topPadding: 2; bottomPadding: 2
        spacing: 4
        Repeater {
            model: strip.chips
            delegate: ChainPreviewItem {}
        }
    }
}
