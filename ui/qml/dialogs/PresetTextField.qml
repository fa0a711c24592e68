// A one-line field of the Save Preset dialog: a dark rounded box whose border lights up while the
// field has the focus, the text inset 12 px, a grey placeholder while it is empty. The text is the
// host's: bind it one way and store every edit from `edited`. The field keeps its keys (Escape and
// Enter do nothing, typing never reaches the window's shortcuts).
import QtQuick
import Nimbral

Rectangle {
    id: field
    property string text
    property string placeholder
    readonly property alias input: entry

    signal edited(string text)

    width: 432; height: 38
    radius: Theme.panelRadius
    color: Theme.fieldSurface
    border.width: 1
    border.color: entry.activeFocus ? Qt.alpha(Theme.lightAccent, 0.5) : Qt.rgba(1, 1, 1, 0.1)
    Behavior on border.color {
        ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
    }

    TextEntry {
        id: entry
        x: 12
        width: field.width - 24; height: field.height
        text: field.text
        placeholderText: field.placeholder
        font.pixelSize: Theme.textSize
        selectionColor: Qt.alpha(Theme.lightAccent, 0.35)
        selectedTextColor: "#FFFFFF"
        onTextEdited: field.edited(text)
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
    }
}
