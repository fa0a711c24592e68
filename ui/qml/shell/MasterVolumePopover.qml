// The master-volume slider that drops down under the header's volume button. A click anywhere else in
// the content area closes it; every slider click and drag step reports the volume.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: popover
    required property MainWindow app
    readonly property real volume: app.masterVolume

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        MouseArea {
            objectName: "volumeBackdrop"
            anchors.fill: parent
            onClicked: popover.app.volumePopoverOpen = false
        }
    }
    DropShadow {
        anchors.fill: panel
        source: panel
        verticalOffset: 4
        radius: 12
        samples: 25
        color: "#4C000000"
    }
    Rectangle {
        id: panel
        objectName: "volumePanel"
        x: popover.width - 240; y: 52
        width: 220; height: 48
        radius: 10
        color: "#224450"
        border.width: 1
        border.color: Qt.rgba(0x2D / 255, 0x4A / 255, 0x52 / 255, 0.5)
        // Clicks on the panel outside the slider fall through to nothing: the panel swallows them.
        MouseArea { anchors.fill: parent; onClicked: popover.app.volumePopoverOpen = false }

        RowLayout {
            x: 20; y: 12
            width: 220 - 40; height: 24
            spacing: 12
            Item {
                Layout.preferredWidth: 14; Layout.fillHeight: true
                SpeakerIcon {
                    objectName: "volumePopoverIcon"
                    y: 5; width: 14; height: 14
                    volume: popover.volume
                    tint: "#E4E0D4"
                }
            }
            VolumeSlider {
                objectName: "volumeSlider"
                Layout.fillWidth: true; Layout.fillHeight: true
                value: popover.volume
                platform: popover.app.platform
                readyCursor: Qt.ArrowCursor
                onMoved: (v) => {
                    if (v !== popover.app.masterVolume) popover.app.masterVolume = v
                    popover.app.invoke_master_volume_changed(popover.app.masterVolume)
                }
            }
            Text {
                objectName: "volumeValueText"
                Layout.preferredWidth: 28; Layout.fillHeight: true
                text: Math.round(popover.volume * 100) + "%"
                font.pixelSize: 11
                color: "#AEC3BE"
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
        }
    }
}
