// The player row of a result card: the round play/pause button (a turning ring while the result is
// decoded for playback), the elapsed time, the waveform that shows the playhead and seeks, the total
// time, and the speaker button that opens and closes the card's volume row.
import QtQuick
import QtQuick.Layouts
import Nimbral

RowLayout {
    id: strip
    property Item card  // the ResultCard that holds this row
    spacing: 8

    // Play / pause.
    Item {
        Layout.preferredWidth: 44
        Layout.minimumWidth: 44
        Layout.fillHeight: true
        Rectangle {
            objectName: "playPauseCircle"
            y: (parent.height - 44) / 2
            width: 44; height: 44
            radius: 22
            color: Qt.rgba(1, 1, 1, playPause.containsMouse ? 0.18 : 0.12)
            SvgIcon {
                objectName: "playPauseIcon"
                visible: !strip.card.loading
                x: 14; y: 14
                width: 16; height: 16
                glyph: strip.card.playing ? "pause" : "play"
                tint: Theme.primaryText
            }
            SvgIcon {
                objectName: "playbackLoadingSpinner"
                visible: strip.card.loading
                x: 14; y: 14
                width: 16; height: 16
                glyph: "open-ring"
                tint: Theme.primaryText
                rotation: strip.card.spinnerAngle
            }
        }
        ClickArea {
            id: playPause
            objectName: "playPauseButton"
            anchors.fill: parent
            enabled: !strip.card.loading
            onActivated: {
                if (strip.card.playing) strip.card.pause(strip.card.index)
                else strip.card.play(strip.card.index)
            }
        }
    }
    Text {
        objectName: "elapsedTime"
        Layout.preferredWidth: 36
        Layout.minimumWidth: 36
        Layout.fillHeight: true
        text: strip.card.positionLabel
        textFormat: Text.PlainText
        font.family: "Inter Tabular"
        font.pixelSize: Theme.labelSize
        color: Theme.secondaryText
        verticalAlignment: Text.AlignVCenter
        Accessible.name: text
    }
    PlaybackStripCore {
        objectName: "resultWaveform"
        Layout.fillWidth: true
        Layout.preferredHeight: 80
        color: "transparent"
        border.width: 0
        waveform: strip.card.waveform
        progress: strip.card.progress
        revealProgress: strip.card.waveProgress
        useGradient: true
        gradientStartColor: strip.card.lightA
        gradientEndColor: strip.card.lightB
        platform: strip.card.app.platform
        onSeek: (position) => strip.card.seek(strip.card.index, position)
    }
    Text {
        objectName: "totalTime"
        Layout.preferredWidth: 36
        Layout.minimumWidth: 36
        Layout.fillHeight: true
        text: strip.card.durationText
        textFormat: Text.PlainText
        font.family: "Inter Tabular"
        font.pixelSize: Theme.labelSize
        color: Theme.secondaryText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        Accessible.name: text
    }
    // Speaker: opens and closes the volume row.
    Item {
        Layout.preferredWidth: 32
        Layout.minimumWidth: 32
        Layout.fillHeight: true
        SvgIcon {
            objectName: "speakerIcon"
            x: 9; y: (parent.height - 14) / 2
            width: 14; height: 14
            glyph: strip.card.volume < 0.01 ? "speaker-muted" : strip.card.volume < 0.4 ? "speaker-soft" : "speaker-loud"
            tint: strip.card.volumeOpen || strip.card.volume < 1 ? Theme.lightAccent : Theme.primaryText
            Behavior on tint {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        ClickArea {
            objectName: "speakerButton"
            anchors.fill: parent
            onActivated: strip.card.volumeOpen = !strip.card.volumeOpen
        }
        ShellTooltip { objectName: "volumeTooltip"; text: "Volume" }
    }
}
