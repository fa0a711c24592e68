// The editor of a module's phase seed (a whole number 0 to 999999): a number box and a die button. The
// box takes only what a number is written with (digits, a sign, a decimal point). Every edit that leaves
// text in the box sends it, clamped to the seed's range (typing 1, 2, 3 sends 1, 12 and 123); text that
// is no number yet ("-", ".") counts as 0, and an empty box sends nothing, so the stored seed stays. The
// box shows the stored seed whenever it changes, unless it is only the echo of what is being typed, and
// again when the editing ends; the die asks the controller for a new random seed, which then shows.
import QtQuick
import Nimbral

Row {
    id: field
    objectName: "seedField"
    property Item row: null

    readonly property real value: row ? row.value : 0

    // The stored seed as the box shows it: rounded, halves away from zero.
    function shown(v: real): string {
        return String(v < 0 ? -Math.round(-v) : Math.round(v))
    }
    // The number a text stands for; text that is no number counts as 0.
    function number(text: string): real {
        return /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(text) ? Number(text) : 0
    }
    // A typed number within the seed range.
    function clamped(n: real): real {
        if (n > 999999) n = 999999
        if (!(n > 0)) n = 0
        return n
    }
    function showStored() { input.text = shown(value) }

    onValueChanged: {
        if (!input.activeFocus || shown(number(input.text)) !== shown(value)) showStored()
    }

    spacing: 8
    height: 32
    Component.onCompleted: showStored()

    Rectangle {
        objectName: "seedBox"
        width: 120; height: 32
        radius: 8
        color: Theme.deepSurface
        border.width: 1
        border.color: input.activeFocus ? Qt.alpha(Theme.accent, 0.6) : Theme.line

        TextEntry {
            id: input
            objectName: "seedInput"
            x: 10; y: 6; width: 100; height: 20
            font.family: "Inter Tabular"
            font.pixelSize: Theme.bodySize
            cursorDelegate: Rectangle { width: 1; color: Theme.primaryText; visible: input.cursorVisible }
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            validator: RegularExpressionValidator { regularExpression: /[-+.0-9]*/ }
            Accessible.role: Accessible.EditableText
            Accessible.name: "Phase seed"
            onTextEdited: {
                if (text !== "" && field.row) field.row.send(field.clamped(field.number(text)))
            }
            onEditingFinished: field.showStored()
            onActiveFocusChanged: if (!activeFocus) field.showStored()
        }
    }
    Rectangle {
        objectName: "seedDie"
        width: 32; height: 32
        radius: 8
        color: dieArea.pressed ? Theme.deepSurface : dieArea.containsMouse ? Theme.pressedSurface : Theme.raisedSurface
        border.width: 1
        border.color: Theme.line

        SvgIcon { x: 8; y: 8; width: 16; height: 16; glyph: "die"; tint: Theme.primaryText }
        ClickArea {
            id: dieArea
            anchors.fill: parent
            onActivated: if (field.row && field.row.card) field.row.card.rerollSeed(field.row.index)
        }
    }
}
