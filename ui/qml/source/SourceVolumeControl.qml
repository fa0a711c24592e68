// The preview-volume row of the source panel: a small speaker, a thin slider and the volume as a
// percentage. A click or a drag on the slider stores the new volume in the window and reports it.
import QtQuick
import QtQuick.Layouts
import Nimbral

Item {
    id: row
    required property MainWindow app

    implicitHeight: 28

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Item {
            Layout.preferredWidth: 14; Layout.minimumWidth: 14; Layout.fillHeight: true
            SvgIcon { x: 1; y: 8; width: 12; height: 12; glyph: "speaker-soft"; tint: Theme.mutedText }
        }
        VolumeSlider {
            id: slider
            objectName: "sourceVolumeSlider"
            Layout.fillWidth: true; Layout.fillHeight: true
            value: row.app.inputVolume
            platform: row.app.platform
            onMoved: (v) => {
                row.app.inputVolume = v
                row.app.invoke_input_volume_changed(row.app.inputVolume)
            }
        }
        Text {
            objectName: "sourceVolumePercent"
            Layout.preferredWidth: 32; Layout.minimumWidth: 32; Layout.fillHeight: true
            text: Math.round(slider.shown * 100) + "%"
            font.pixelSize: Theme.labelSize
            color: row.app.selectionEnabled ? Theme.primaryText : Theme.mutedText
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
    }
}
