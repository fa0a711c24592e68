// What the results column says before the first result: a headline and a two-line hint, centred in the
// height the column leaves.
import QtQuick
import Nimbral

Item {
    id: empty
    required property MainWindow app
    readonly property real minimumHeight: content.implicitHeight

    Column {
        id: content
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Text {
            objectName: "emptyHeadline"
            width: parent.width
            text: "No Results Yet"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "emptyHint"
            width: parent.width
            text: "Generate your first ambient soundscape\nand it will appear here"
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
