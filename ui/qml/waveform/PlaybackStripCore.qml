// The waveform box both players share (every result card's strip and the source panel): a framed box
// with the bar drawing of one sound, or "No audio loaded" while there are no peaks. Everything the
// drawing shows is set here; seeks and selection edits come back through the signals, which the host
// forwards to the window. A host that shows a selection stores the moved ends (selectionStartMoved,
// selectionEndMoved) where its selectionStart / selectionEnd come from.
import QtQuick
import Nimbral

Rectangle {
    id: core
    property var waveform: []
    property real progress: -1
    property real revealProgress: 1
    property color barColor: Theme.accent
    property bool useGradient: false
    property color gradientStartColor: "transparent"
    property color gradientEndColor: "transparent"
    property bool selectionEnabled: false
    property color selectionColor: Theme.amber
    property real selectionStart: 0
    property real selectionEnd: 1
    property real selectionMinSpan: 0
    property bool selectionEditable: true
    property Platform platform: null

    signal seek(real position)
    signal selectionStartMoved(real start)
    signal selectionEndMoved(real end)
    signal selectionChanged()

    // The number of peaks, kept in step with the model's rows (or the array's length).
    property int peakCount: 0
    readonly property bool isEmpty: peakCount === 0
    function recount() {
        if (!waveform) peakCount = 0
        else if (waveform.length !== undefined) peakCount = waveform.length
        else if (waveform.rowCount !== undefined) peakCount = waveform.rowCount()
        else peakCount = 0
    }
    onWaveformChanged: recount()
    Component.onCompleted: recount()
    // Counted once the model has finished its change: a view created while the model still announces
    // new rows would take them twice.
    Connections {
        target: core.waveform && core.waveform.rowCount !== undefined ? core.waveform : null
        function onRowsInserted() { Qt.callLater(core.recount) }
        function onRowsRemoved() { Qt.callLater(core.recount) }
        function onModelReset() { Qt.callLater(core.recount) }
    }

    implicitHeight: 120
    radius: Theme.panelRadius
    color: Qt.alpha(Theme.raisedSurface, 0.6)
    border.width: 1
    border.color: Qt.alpha(Theme.line, 0.4)

    Loader {
        objectName: "noAudioPlaceholder"
        anchors.fill: parent
        active: core.isEmpty
        sourceComponent: NoAudioPlaceholder {}
    }
    Loader {
        objectName: "waveformView"
        anchors.fill: parent
        active: !core.isEmpty
        sourceComponent: WaveformView {
            waveform: core.waveform
            progress: core.progress
            revealProgress: core.revealProgress
            barColor: core.barColor
            useGradient: core.useGradient
            gradientStartColor: core.gradientStartColor
            gradientEndColor: core.gradientEndColor
            selectionEnabled: core.selectionEnabled
            selectionColor: core.selectionColor
            selectionStart: core.selectionStart
            selectionEnd: core.selectionEnd
            selectionMinSpan: core.selectionMinSpan
            selectionEditable: core.selectionEditable
            platform: core.platform
            onSeek: (position) => core.seek(position)
            onSelectionStartMoved: (start) => core.selectionStartMoved(start)
            onSelectionEndMoved: (end) => core.selectionEndMoved(end)
            onSelectionChanged: core.selectionChanged()
        }
    }
}
