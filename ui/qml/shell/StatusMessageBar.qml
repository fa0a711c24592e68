// The red-tinted status line in the source column, with a warning sign before the message.
import QtQuick
import QtQuick.Layouts
import Nimbral

Rectangle {
    id: bar
    required property MainWindow app
    height: 40
    radius: 10
    color: Qt.rgba(1, 0x45 / 255, 0x3A / 255, 0.15)
    border.width: 1
    border.color: Qt.rgba(1, 0x45 / 255, 0x3A / 255, 0.4)

    RowLayout {
        anchors.centerIn: parent
        height: 40
        spacing: 6
        Text {
            Layout.fillHeight: true
            text: "⚠"
            font.pixelSize: 12
            color: "#FFD60A"
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        Text {
            objectName: "statusMessageText"
            Layout.fillHeight: true
            Layout.maximumWidth: bar.width - 40
            text: bar.app.statusMessage
            // It may hold a file's name or path: shown as it is, never read as markup.
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#F0F0F2"
            // A reason after the message (a path, the extensions that can be read) may be longer than
            // the line: it takes a second line in the bar's height before anything is elided.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
    }
}
