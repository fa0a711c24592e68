// The 56-px header: logo and wordmark, the Dreamscape/Custom switch, the volume and settings buttons.
import QtQuick
import Nimbral

Rectangle {
    id: header
    required property MainWindow app
    color: Qt.rgba(0x10 / 255, 0x0D / 255, 0x1B / 255, 0.7)

    Item {
        x: 16; y: 14; width: 200; height: 28
        NimbralLogo { width: 28; height: 28 }
        Text {
            x: 36; anchors.verticalCenter: parent.verticalCenter
            text: "NIMBRAL"
            font.pixelSize: 11; font.weight: 700; font.letterSpacing: 6
            color: "#AEC3BE"
            Accessible.name: text
        }
    }

    ModeSwitch {
        app: header.app
        x: (header.width - 240) / 2; y: 10
        width: 240; height: 36
    }

    HeaderButton {
        objectName: "volumeButton"
        x: header.width - 100; y: 10
        tooltip: "Master volume"
        iconSize: 16
        // Four levels: muted, low (no wave), medium (one wave), high (two waves). Single-precision
        // thresholds, as the volume itself is single precision.
        glyph: header.app.masterVolume < Math.fround(0.01) ? "speaker-muted"
             : header.app.masterVolume < Math.fround(0.4) ? "speaker-plain"
             : header.app.masterVolume < Math.fround(0.75) ? "speaker-soft" : "speaker-loud"
        tint: header.app.masterVolume < 1 ? "#E4E0D4" : "#F0F0F2"
        onClicked: header.app.volumePopoverOpen = !header.app.volumePopoverOpen
    }
    HeaderButton {
        objectName: "settingsButton"
        x: header.width - 56; y: 10
        tooltip: "Settings"
        iconSize: 18
        glyph: "gear"
        tint: "#F0F0F2"
        onClicked: header.app.settingsOpen = true
    }
}
