// The list of a choice parameter's options (at most sixteen), 200 px wide: the current option is
// highlighted and checked. A click on an option sends its value (min + its place, also for the current
// one) and closes the list; a click anywhere else inside it (its padding, the gaps between options)
// closes it without a choice, and so do a press outside and Escape. The list follows the row while it
// is open.
import QtQuick
import QtQuick.Controls
import Nimbral

Popup {
    id: popup
    objectName: "optionPopup"
    property Item row: null

    readonly property int count: row ? Math.max(0, Math.min(16, row.optionCount)) : 0

    y: 28
    width: 200
    // Sixteen 28-px entries at most, 1 px apart, inside 4 px of padding.
    height: count > 0 ? 29 * count + 7 : 8
    padding: 4
    margins: 4
    modal: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // Each opening builds a fresh list.
    onClosed: destroy()

    background: Rectangle {
        radius: 8
        color: Theme.deepSurface
        border.width: 1
        border.color: Theme.line
        // Under the options: only the clicks that miss every option arrive here.
        ClickArea {
            objectName: "optionPopupSurface"
            anchors.fill: parent
            cursorShape: Qt.ArrowCursor
            onActivated: popup.close()
        }
    }
    contentItem: Column {
        spacing: 1
        Repeater {
            model: popup.count
            delegate: ParamOptionEntry {
                required property int index
                objectName: "optionEntry" + index
                width: 192
                label: popup.row ? popup.row.optionAt(index) : ""
                selected: popup.row !== null && popup.row.selectedIndex === index
                onClicked: {
                    if (popup.row) popup.row.send(popup.row.min + index)
                    popup.close()
                }
            }
        }
    }
}
