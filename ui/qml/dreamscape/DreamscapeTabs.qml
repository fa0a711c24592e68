// The top of the Dreamscape parameters: a pill-shaped strip with the tabs "Presets", "Styles" and
// "Saved", its violet indicator sliding under the selected one, and below it the card grid of that tab
// (only that one exists, and it starts at its top each time). The selected tab is the window's
// `dreamscapeTab`: a click writes it, and the strip follows when the program writes it.
import QtQuick
import Nimbral

Item {
    id: tabs
    required property MainWindow app

    readonly property int selectedTab: app.dreamscapeTab
    readonly property real stripWidth: Math.min(width, 300)
    readonly property real tabWidth: (stripWidth - 6) / 3
    // The cards' size and column step for this width (CardLayout), shared by the three grids.
    readonly property real cardWidth: CardLayout.cardWidth(width)
    readonly property real cardColumnStep: CardLayout.columnStep(width)
    // The least height the area asks of its host: the strip, the gap below it and the grid's own 120 px
    // (only the strip while no tab is selected and no grid exists).
    readonly property real minimumHeight: grid.sourceComponent ? 32 + 12 + 120 : 32

    Rectangle {
        id: strip
        objectName: "tabStrip"
        width: tabs.stripWidth; height: 32
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.28)

        // The strip's inset shadow: black at 30 %, blurred 5 px, cast 1 px down inside its edge.
        InsetShadow {
            objectName: "tabStripShadow"
            anchors.fill: parent
            radius: 16
            verticalOffset: 1
            blur: 5
            color: Qt.rgba(0, 0, 0, 0.3)
        }
        SheenBorder {
            anchors.fill: parent
            radius: 16
            topColor: Qt.rgba(1, 1, 1, 0.09)
            bottomColor: Qt.rgba(1, 1, 1, 0.02)
        }
        Rectangle {
            objectName: "tabIndicator"
            visible: tabs.selectedTab >= 0 && tabs.selectedTab <= 2
            x: 3 + tabs.tabWidth * tabs.selectedTab; y: 3
            width: tabs.tabWidth; height: 26
            radius: 13
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#763AE2" }
                GradientStop { position: 1; color: "#4779C7" }
            }
            Behavior on x {
                NumberAnimation { duration: 250; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        Repeater {
            model: ["Presets", "Styles", "Saved"]
            delegate: Rectangle {
                id: tab
                required property string modelData
                required property int index
                readonly property bool selected: tabs.selectedTab === index
                objectName: "tab" + modelData
                x: 3 + index * tabs.tabWidth; y: 3
                width: tabs.tabWidth; height: 26
                radius: 13
                color: !selected && touch.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                Text {
                    anchors.fill: parent
                    text: tab.modelData
                    font.pixelSize: Theme.labelSize
                    font.weight: 600
                    color: tab.selected ? "#FFFFFF"
                         : touch.containsMouse ? Qt.lighter(Theme.secondaryText, 1.3) : Theme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                }
                ClickArea {
                    id: touch
                    anchors.fill: parent
                    onActivated: tabs.app.dreamscapeTab = tab.index
                }
            }
        }
    }

    Loader {
        id: grid
        objectName: "cardGrid"
        y: 44
        width: tabs.width
        height: Math.max(0, tabs.height - y)
        sourceComponent: tabs.selectedTab === 0 ? presetGrid
                       : tabs.selectedTab === 1 ? styleGrid
                       : tabs.selectedTab === 2 ? savedGrid : null
    }

    Component {
        id: presetGrid
        PresetGrid {
            objectName: "presetGrid"
            presets: tabs.app.presets
            onPresetClicked: (index) => tabs.app.invoke_select_preset(index)
        }
    }
    Component {
        id: styleGrid
        StyleGrid {
            objectName: "styleGrid"
            styles: tabs.app.styles
            onStyleClicked: (index) => tabs.app.invoke_select_style(index)
        }
    }
    Component {
        id: savedGrid
        SavedPresetsGrid {
            objectName: "savedPresetsGrid"
            customPresets: tabs.app.customPresets
            onPresetClicked: (index) => tabs.app.invoke_select_custom_preset(index)
            onDeleteClicked: (index) => tabs.app.invoke_request_delete_preset(index)
            onSaveCurrentClicked: tabs.app.invoke_open_save_preset()
        }
    }
}
