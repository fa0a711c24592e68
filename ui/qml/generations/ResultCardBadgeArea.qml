// The style row of a result card: the style's icon and name at the left edge (the id when the name is
// empty). Without a style id the row is empty and 0 high.
import QtQuick
import Nimbral

Item {
    id: area
    property Item card  // the ResultCard that holds this row
    readonly property bool hasStyle: card.styleId !== ""
    implicitHeight: hasStyle ? tagLabel.implicitHeight : 0

    Item {
        objectName: "styleTag"
        visible: area.hasStyle
        width: 16 + tagLabel.implicitWidth
        height: area.height
        SvgIcon {
            width: 12; height: 12
            source: StyleIcons.styleIconFor(area.card.styleId)
            tint: Theme.secondaryText
        }
        PlainLabel {
            id: tagLabel
            objectName: "styleTagLabel"
            x: 16
            width: Math.min(implicitWidth, area.width - 16)
            height: parent.height
            text: area.card.styleName !== "" ? area.card.styleName : area.card.styleId
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
            verticalAlignment: Text.AlignVCenter
        }
    }
}
