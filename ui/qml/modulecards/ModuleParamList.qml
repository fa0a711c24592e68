// The parameter area of an expanded card: the stereo spread row first when the module takes a spread,
// then one row per parameter, 12 px apart, each inset 14 px on both sides.
import QtQuick
import Nimbral

Column {
    id: paramList
    property Item card: null

    // The width of every row and editor: the card's width less the frame's and the list's insets.
    readonly property real editorWidth: Math.max(0, (card ? card.cardWidth : 0) - 44)

    topPadding: 12
    bottomPadding: 4
    spacing: 12

    Loader {
        objectName: "stereoSpreadSlot"
        x: 14
        active: paramList.card !== null && paramList.card.supportsSpread
        visible: active
        width: paramList.editorWidth
        sourceComponent: StereoSpreadRow { card: paramList.card }
    }
    Repeater {
        model: paramList.card ? paramList.card.paramModel : null
        delegate: ModuleParamRow {
            x: 14
            width: paramList.editorWidth
            card: paramList.card
        }
    }
}
