// The strip above the header that announces a newer version, with Download and close.
import QtQuick
import QtQuick.Layouts
import Nimbral

Item {
    id: row
    required property MainWindow app
    clip: true
    // Closed, the strip draws nothing; it leaves the accessibility tree too, or a screen reader would
    // read its text and button out over the header.
    visible: height > 0

    Rectangle {
        anchors.fill: parent
        color: "#0A1A1F"
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0x8B / 255, 0x5C / 255, 0xF6 / 255, 0.15) }
            GradientStop { position: 1; color: Qt.rgba(0x4B / 255, 0x13 / 255, 0x4F / 255, 0.10) }
        }
    }
    RowLayout {
        x: 16; y: 6
        width: parent.width - 16 - 8
        height: 28
        spacing: 12
        Item {
            Layout.preferredWidth: 18; Layout.fillHeight: true
            SvgIcon { x: 1; anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; glyph: "download-tray"; tint: "#A78BFA" }
        }
        Text {
            Layout.fillWidth: true; Layout.fillHeight: true
            text: "Version " + row.app.updateVersion + " available"
            font.pixelSize: 13; font.weight: 500
            color: "#F0F0F2"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.name: text
        }
        Rectangle {
            Layout.preferredWidth: 96; Layout.preferredHeight: 26
            radius: 13
            opacity: downloadMouse.containsMouse ? 0.85 : 1
            Behavior on opacity { NumberAnimation { duration: 120 } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#8B5CF6" }
                GradientStop { position: 1; color: "#A78BFA" }
            }
            Text {
                anchors.fill: parent
                text: "Download"
                font.pixelSize: 12; font.weight: 700
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
            MouseArea {
                id: downloadMouse
                objectName: "downloadButton"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.app.invoke_download_update()
            }
        }
        NoticeCloseButton {
            objectName: "dismissUpdateButton"
            Layout.preferredWidth: 28; Layout.preferredHeight: 28
            onClicked: row.app.invoke_dismiss_update()
        }
    }
    Rectangle {
        y: parent.height - 1
        width: parent.width; height: 1
        color: Qt.rgba(0x8B / 255, 0x5C / 255, 0xF6 / 255, 0.3)
    }
}
