// The strip between the generations header and the list while two or more results play as layers: how
// many play, and "Stop all".
import QtQuick
import QtQuick.Layouts
import Nimbral

Rectangle {
    id: bar
    required property MainWindow app
    radius: 14
    color: Theme.dialogSurfaceTop
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 8
        Item {
            Layout.preferredWidth: 15
            Layout.minimumWidth: 15
            Layout.fillHeight: true
            SvgIcon { y: 14.5; width: 15; height: 15; glyph: "layers"; tint: Theme.lightAccent }
        }
        Text {
            objectName: "layersCount"
            Layout.fillHeight: true
            text: bar.app.playingLayerCount + " layers"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: "Inter Tabular"
            font.pixelSize: Theme.textSize
            font.weight: Font.Medium
            color: Theme.primaryText
            verticalAlignment: Text.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Item {
            Layout.preferredWidth: 74
            Layout.minimumWidth: 74
            Layout.fillHeight: true
            Rectangle {
                objectName: "stopAllFace"
                y: 8
                width: 74; height: 28
                radius: 14
                color: stopAll.pressed ? Qt.rgba(1, 1, 1, 0.14) : stopAll.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                Text {
                    anchors.fill: parent
                    text: "Stop all"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: Theme.textSize
                    font.weight: Font.Bold
                    color: Theme.lightAccent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ClickArea {
                    id: stopAll
                    objectName: "stopAllButton"
                    anchors.fill: parent
                    onActivated: bar.app.invoke_stop_all_playback()
                }
            }
        }
    }
}
