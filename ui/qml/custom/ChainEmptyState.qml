// What the Custom page shows while the chain has no module: a chain-link glyph, "Build Your Chain", the
// "Roll Seed" button that replaces the empty chain by a random one, and the link that opens the module
// picker. The page gives it the free height of its scrolling column; the content sits in its middle.
import QtQuick
import Nimbral

Item {
    id: emptyState
    required property MainWindow app

    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 24

        GradientIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48; height: 48
            glyph: "link"
            angle: 135
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.alpha(Theme.accent, 0.5) }
                GradientStop { position: 1; color: Qt.alpha(Theme.violet, 0.5) }
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "emptyChainTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Build Your Chain"
                font.pixelSize: 15
                font.weight: 700
                color: Theme.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Roll a seed for a random chain,\nor add modules one by one."
                font.pixelSize: Theme.labelSize
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        RollSeedButton {
            objectName: "rollSeedBigButton"
            anchors.horizontalCenter: parent.horizontalCenter
            onActivated: emptyState.app.invoke_reroll_random_chain()
        }
        Item {
            objectName: "addModulesLink"
            anchors.horizontalCenter: parent.horizontalCenter
            width: linkText.implicitWidth
            height: linkText.implicitHeight + 4
            Accessible.role: Accessible.Link
            Accessible.name: linkText.text

            Text {
                id: linkText
                anchors.centerIn: parent
                text: "or add modules manually"
                font.pixelSize: Theme.bodySize
                font.weight: 500
                color: link.containsMouse ? Qt.lighter(Theme.secondaryText, 1.3) : Theme.secondaryText
            }
            Rectangle {
                y: linkText.implicitHeight + 3
                width: parent.width; height: 1
                color: Qt.alpha(Theme.secondaryText, 0.6)
            }
            // Opens the picker; a picker already open stays open.
            ClickArea {
                id: link
                anchors.fill: parent
                onActivated: emptyState.app.modulePickerOpen = true
            }
        }
    }
}
