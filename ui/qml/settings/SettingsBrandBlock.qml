// The foot of the Settings panel: the logo, "NIMBRAL", the tagline, the version and the four links.
import QtQuick
import Nimbral

Column {
    id: block
    required property MainWindow app

    spacing: 12

    Item { width: 1; height: 4 }
    NimbralLogo {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40; height: 40
        Accessible.role: Accessible.Graphic
    }
    Text {
        width: block.width
        horizontalAlignment: Text.AlignHCenter
        text: "NIMBRAL"
        font.pixelSize: 14
        font.weight: 700
        font.letterSpacing: 3
        color: Theme.lightAccent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        width: block.width
        horizontalAlignment: Text.AlignHCenter
        text: "Transform sound into dreams"
        font.pixelSize: Theme.bodySize
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "brandVersion"
        width: block.width
        horizontalAlignment: Text.AlignHCenter
        text: "v" + block.app.appVersion
        textFormat: Text.PlainText
        font.pixelSize: Theme.labelSize
        color: Qt.alpha(Theme.mutedText, 0.5)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        Repeater {
            model: [["Website", "website"], ["Privacy", "privacy"], ["Terms", "terms"], ["Support", "support"]]
            delegate: Text {
                required property var modelData
                objectName: "link-" + modelData[1]
                text: modelData[0]
                font.pixelSize: Theme.bodySize
                color: Theme.lightAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                ClickArea {
                    anchors.fill: parent
                    onActivated: block.app.invoke_open_link(parent.modelData[1])
                }
            }
        }
    }
    Item { width: 1; height: 8 }
}
