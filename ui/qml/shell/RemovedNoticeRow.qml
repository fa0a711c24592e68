// The "Result removed" strip with Undo and close.
import QtQuick
import QtQuick.Layouts
import Nimbral

Item {
    id: row
    required property MainWindow app
    clip: true
    // Closed, the strip draws nothing; it leaves the accessibility tree too (see UpdateBannerRow).
    visible: height > 0

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0x0A / 255, 0x1A / 255, 0x1F / 255, 0.7)
        opacity: 0.4
    }
    RowLayout {
        x: 16; y: 6
        width: parent.width - 16 - 8
        height: 28
        spacing: 12
        Item {
            Layout.preferredWidth: 18; Layout.fillHeight: true
            SvgIcon { x: 1; anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; glyph: "trash-can"; tint: "#A9C0BB" }
        }
        Text {
            Layout.fillWidth: true; Layout.fillHeight: true
            text: "Result removed"
            font.pixelSize: 13; font.weight: 500
            color: "#F0F0F2"
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        Rectangle {
            Layout.preferredWidth: 76; Layout.preferredHeight: 26
            radius: 13
            color: "#E4E0D4"
            opacity: undoMouse.containsMouse ? 0.85 : 1
            Behavior on opacity { NumberAnimation { duration: 120 } }
            SheenBorder { anchors.fill: parent; radius: 13 }
            Text {
                anchors.fill: parent
                text: "Undo"
                font.pixelSize: 12; font.weight: 700
                color: "#0A1A1F"
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
            MouseArea {
                id: undoMouse
                objectName: "undoRemoveButton"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.app.invoke_undo_remove_result()
            }
        }
        NoticeCloseButton {
            objectName: "dismissRemovedButton"
            Layout.preferredWidth: 28; Layout.preferredHeight: 28
            onClicked: row.app.invoke_dismiss_removed_notice()
        }
    }
    Rectangle {
        y: parent.height - 1
        width: parent.width; height: 1
        color: Qt.rgba(1, 1, 1, 0.14)
    }
}
