// The card that stands in the left column while a sound is opened and decoded: the file's name (or
// "Loading..." until it is known), a strip of faint bars that breathe slowly, and a dot circling beside
// "Preparing audio...". All motion follows the window's loading clock, so the card runs no timer.
import QtQuick
import Nimbral

Item {
    id: card
    required property MainWindow app
    // Seconds since the load started; the breath of the bars and the dot's turn follow it.
    readonly property real elapsed: app.loadingElapsed
    readonly property real breath: Math.sin(1.5 * elapsed)
    readonly property real rowWidth: width - 32

    implicitHeight: 172

    ColumnCardFace { anchors.fill: parent }

    // Header: the sound glyph and the title, both dimmed.
    Item {
        x: 16; y: 16
        width: card.rowWidth; height: 24
        opacity: 0.5
        SvgIcon { y: 4; width: 16; height: 16; glyph: "sound-bars"; tint: Theme.primaryText }
        PlainLabel {
            objectName: "preparingTitle"
            x: 28; y: (24 - height) / 2
            width: Math.max(0, card.rowWidth - 28)
            text: card.app.inputFileName !== "" ? card.app.inputFileName : "Loading..."
            font.pixelSize: Theme.textSize
            font.weight: 700
        }
    }

    // The breathing bars, one per level of the placeholder waveform.
    Item {
        objectName: "preparingBars"
        x: 16; y: 50
        width: card.rowWidth; height: 80
        Repeater {
            id: bars
            objectName: "preparingBarRepeater"
            model: card.app.placeholderWaveform
            delegate: Rectangle {
                required property int index
                required property var modelData
                readonly property real slot: card.rowWidth / bars.count
                readonly property real share: bars.count < 1 ? 0 : index / bars.count
                x: slot * index
                width: Math.max(1, slot * 0.6)
                height: Math.max(3, (0.7 + 0.3 * card.breath) * modelData * 80)
                y: (80 - height) / 2
                radius: Math.max(0.5, width / 2)
                color: "#E8F0ED"
                opacity: (0.098 + 0.042 * card.breath) * Math.sin(Math.PI * share) + 0.08
            }
        }
    }

    // Status line: the dot turns clockwise, 0.8 of a turn per second.
    Item {
        x: 16; y: 140
        width: card.rowWidth; height: 16
        Item {
            x: 2; y: 3
            width: 10; height: 10
            Rectangle {
                objectName: "preparingDot"
                readonly property real angle: card.elapsed * 2 * Math.PI * 0.8
                x: 3.5 + 3 * Math.cos(angle)
                y: 3.5 + 3 * Math.sin(angle)
                width: 3; height: 3
                radius: 1.5
                color: Theme.mutedText
            }
        }
        Text {
            x: 18
            height: 16
            opacity: 0.8
            text: "Preparing audio..."
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            verticalAlignment: Text.AlignVCenter
        }
    }
}
