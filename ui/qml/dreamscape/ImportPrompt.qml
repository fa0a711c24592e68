// What the Dreamscape page shows before any audio is loaded: a waveform, "Import an audio file", how to
// bring one in, and an "Import Audio" button that opens the file dialog.
import QtQuick
import Nimbral

Item {
    id: prompt
    required property MainWindow app

    Column {
        width: prompt.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        GradientIcon {
            x: (prompt.width - width) / 2
            width: 40; height: 40
            glyph: "five-bar-wave"
            angle: 135
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.alpha(Theme.accent, 0.6) }
                GradientStop { position: 1; color: Qt.alpha(Theme.violet, 0.4) }
            }
            Accessible.role: Accessible.Graphic
        }
        Text {
            width: prompt.width
            text: "Import an audio file"
            font.pixelSize: 15
            font.weight: 700
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: prompt.width
            text: "Drag & drop or tap Import to transform\nyour audio into ambient soundscapes"
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "importAudioButton"
            x: (prompt.width - width) / 2
            width: 160; height: 40
            radius: 20
            color: Qt.rgba(0, 0, 0, touch.pressed ? 0.32 : touch.containsMouse ? 0.27 : 0.22)
            border.width: 1
            border.color: Qt.alpha(Theme.lightAccent, 0.35)

            ClickArea {
                id: touch
                anchors.fill: parent
                onActivated: prompt.app.invoke_import_audio()
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Text {
                    height: 40
                    text: "+"
                    font.pixelSize: 16
                    font.weight: 600
                    color: Theme.lightAccent
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    height: 40
                    text: "Import Audio"
                    font.pixelSize: Theme.bodySize
                    font.weight: 500
                    color: Theme.lightAccent
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
