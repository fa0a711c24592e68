// The loaded sound's card: its header (name, filter and trim toggles, replace and remove), its player
// row with the waveform, and up to three rows below them while they are wanted: the trim row in trim
// mode, the band filter while the filter is on, and the volume row once the speaker button opened it.
// While a file is dragged over the window the card shows a highlight border.
import QtQuick
import Nimbral

Item {
    id: panel
    required property MainWindow app
    // The volume row is open; each click of the speaker button flips it. A new card starts closed.
    property bool showVolume: false

    implicitHeight: rows.implicitHeight + 32

    ColumnCardFace {
        anchors.fill: parent
        borderWidth: panel.app.dragHovering ? 2 : 0
        borderColor: panel.app.selectionEnabled ? Qt.rgba(1, 1, 1, 229 / 255) : Theme.accent
        Behavior on borderWidth {
            NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
        Behavior on borderColor {
            ColorAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }

    Column {
        id: rows
        x: 16; y: 16
        width: panel.width - 32
        spacing: 10

        SourceHeaderRow {
            width: rows.width
            app: panel.app
        }
        SourceTransportRow {
            width: rows.width
            app: panel.app
            onSpeakerClicked: panel.showVolume = !panel.showVolume
        }
        Loader {
            objectName: "sampleTrimEditor"
            width: rows.width
            active: panel.app.selectionEnabled
            visible: active
            sourceComponent: SampleTrimEditor { app: panel.app }
        }
        Loader {
            objectName: "sampleFilterEditor"
            width: rows.width
            active: panel.app.filterEnabled
            visible: active
            sourceComponent: SampleFilterEditor {
                lowValue: panel.app.filterLow
                highValue: panel.app.filterHigh
                isBypassed: panel.app.filterBypassed
                interactive: !panel.app.generating
                rangeText: panel.app.filterRangeText
                platform: panel.app.platform
                opacity: panel.app.generating ? 0.5 : 1
                onLowMoved: (v) => panel.app.filterLow = v
                onHighMoved: (v) => panel.app.filterHigh = v
                onValuesEdited: panel.app.invoke_filter_changed()
                onResetRequested: panel.app.invoke_reset_filter()
            }
        }
        Loader {
            objectName: "sourceVolumeControl"
            width: rows.width
            active: panel.showVolume
            visible: active
            sourceComponent: SourceVolumeControl { app: panel.app }
        }
    }
}
