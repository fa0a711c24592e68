// A one-line text field that keeps its keys: whatever it does not use itself (Escape, Enter, shortcut
// chords) stops here instead of travelling to the window's key handler, so typing and Escape in a field
// never act on what lies behind it. Tab and Backtab still move the focus. Shows `placeholderText` while
// empty. (The window's key handler also ignores every key while any text input has the focus.)
import QtQuick
import Nimbral

TextInput {
    id: entry
    property string placeholderText
    property color placeholderColor: Theme.mutedText

    color: Theme.primaryText
    selectionColor: Qt.alpha(Theme.accent, 0.35)
    selectedTextColor: Theme.primaryText
    selectByMouse: true
    activeFocusOnTab: true
    clip: true
    font.pixelSize: Theme.bodySize
    verticalAlignment: TextInput.AlignVCenter

    Keys.priority: Keys.AfterItem
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab) event.accepted = true
    }

    Text {
        anchors.fill: parent
        visible: entry.text === "" && entry.preeditText === ""
        text: entry.placeholderText
        textFormat: Text.PlainText
        color: entry.placeholderColor
        font: entry.font
        verticalAlignment: entry.verticalAlignment
        horizontalAlignment: entry.horizontalAlignment
        elide: Text.ElideRight
    }
}
