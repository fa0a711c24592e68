// The source panel's player row: the round play/pause button, the elapsed time, the sound's waveform
// (playhead, seeking and, in trim mode, the selection handles), the total time and the speaker button
// that opens and closes the volume row. Everything is placed from the row's width.
import QtQuick
import Nimbral

Item {
    id: transport
    required property MainWindow app
    readonly property bool trimOn: app.selectionEnabled
    readonly property color timeColor: trimOn ? Theme.amber : Theme.secondaryText
    signal speakerClicked()

    implicitHeight: 80

    component TimeText: Text {
        y: (80 - height) / 2
        width: 36
        textFormat: Text.PlainText
        font.family: "Inter Tabular"
        font.pixelSize: Theme.labelSize
        color: transport.timeColor
        Accessible.name: text
        Behavior on color {
            ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }

    Rectangle {
        objectName: "sourcePlayButton"
        x: 0; y: 18
        width: 44; height: 44
        radius: 22
        color: Qt.rgba(1, 1, 1, playArea.pressed ? 0.22 : playArea.containsMouse ? 0.18 : 0.12)
        border.color: Qt.alpha(Theme.amber, 0.55)
        border.width: transport.trimOn ? 1 : 0
        Behavior on border.width {
            NumberAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
        Accessible.role: Accessible.Button
        Accessible.name: transport.app.inputPreviewPlaying ? "Pause" : "Play"
        SvgIcon {
            objectName: "sourcePlayIcon"
            x: 14; y: 14
            width: 16; height: 16
            glyph: transport.app.inputPreviewPlaying ? "pause" : "play"
            tint: Theme.primaryText
        }
        ClickArea {
            id: playArea
            anchors.fill: parent
            onActivated: transport.app.invoke_toggle_input_preview()
        }
    }
    TimeText {
        objectName: "sourceElapsedTime"
        x: 54
        text: transport.app.inputPositionText
    }
    PlaybackStripCore {
        objectName: "sourceWaveform"
        x: 94; y: 0
        width: transport.width - 166; height: 80
        color: "transparent"
        border.width: 0
        barColor: "#E8F0ED"
        selectionColor: Theme.amber
        platform: transport.app.platform
        waveform: transport.app.inputWaveform
        progress: transport.app.inputPosition
        revealProgress: transport.app.inputWaveProgress
        selectionEnabled: transport.trimOn
        selectionStart: transport.app.selectionStart
        selectionEnd: transport.app.selectionEnd
        selectionMinSpan: transport.app.selectionMinSpan
        selectionEditable: !transport.app.generating
        opacity: transport.trimOn && transport.app.generating ? 0.5 : 1
        onSeek: (position) => transport.app.invoke_seek_input_preview(position)
        onSelectionStartMoved: (start) => transport.app.selectionStart = start
        onSelectionEndMoved: (end) => transport.app.selectionEnd = end
        onSelectionChanged: transport.app.invoke_selection_changed()
    }
    TimeText {
        objectName: "sourceTotalTime"
        x: transport.width - 66
        text: transport.app.inputDurationText
        horizontalAlignment: Text.AlignRight
    }
    Item {
        objectName: "sourceSpeakerButton"
        x: transport.width - 26; y: 28
        width: 24; height: 24
        Accessible.role: Accessible.Button
        Accessible.name: "Volume"
        SpeakerIcon {
            objectName: "sourceSpeakerIcon"
            x: 6; y: 6
            width: 12; height: 12
            volume: transport.app.inputVolume
            tint: transport.trimOn || transport.app.inputVolume >= 1 ? Theme.primaryText : Theme.lightAccent
            Behavior on tint {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        ClickArea {
            anchors.fill: parent
            onActivated: transport.speakerClicked()
        }
    }
}
