// The Custom page: the seed header, a scrolling column with the chain's module cards (or the empty
// state), the Add Module and Duration rows, and below the column a divider, the hint of what is still
// missing and the generate bar. The page fades in and slides up by 8 px as `reveal` runs from 0 to 1.
//
// It keeps no chain state: every section reads the window's properties and reports through the window's
// callbacks; the controller republishes the chain after each action.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Nimbral

Item {
    id: page
    required property MainWindow app
    property real reveal: 0

    // Rows of the chain, counted again whenever the model is replaced or changes its rows.
    property int itemCount: 0
    readonly property bool hasModules: itemCount > 0
    readonly property bool needsSource: hasModules && !app.chainHasSource
    readonly property bool canGenerate: app.inputLoaded && !needsSource
    readonly property bool showGenerateHint: hasModules && (!app.inputLoaded || needsSource)
    readonly property string generateHint: app.inputLoaded ? "Add a source module to generate"
                                                           : "Import an audio file to generate"
    // The bar also stays while a generation runs, so that its cancel face remains within reach when
    // the chain is emptied during the render.
    readonly property bool showGenerateBar: hasModules || app.generating
    readonly property real columnWidth: body.width - 32

    function countItems() { itemCount = app.chainItems ? app.chainItems.rowCount() : 0 }
    Component.onCompleted: countItems()
    Connections {
        target: page.app
        function onChainItemsChanged() { page.countItems() }
    }
    Connections {
        target: page.app.chainItems
        function onRowsInserted() { page.countItems() }
        function onRowsRemoved() { page.countItems() }
        function onModelReset() { page.countItems() }
    }

    opacity: reveal

    ColumnLayout {
        width: page.width
        height: page.height
        y: (1 - page.reveal) * 8
        spacing: 0

        ChainSeedHeader {
            objectName: "chainSeedHeader"
            app: page.app
            hasModules: page.hasModules
            Layout.fillWidth: true
            Layout.preferredHeight: 62
        }

        Flickable {
            id: body
            objectName: "customBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50
            clip: true
            contentWidth: width
            contentHeight: column.height + 32
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { objectName: "customScrollBar" }

            Column {
                id: column
                x: 16; y: 16
                width: page.columnWidth
                spacing: 16

                Loader {
                    objectName: "chainModuleList"
                    active: page.hasModules
                    visible: active
                    width: parent.width
                    sourceComponent: ChainModuleList { app: page.app }
                }
                Loader {
                    objectName: "chainEmptyState"
                    active: !page.hasModules
                    visible: active
                    width: parent.width
                    // The empty state takes the height the column leaves free in view (the padding,
                    // one spacing and the spacer below it), and more only if its content needs it.
                    height: Math.max(item ? item.implicitHeight : 0, body.height - 16 - 16 - 16 - 16)
                    sourceComponent: ChainEmptyState { app: page.app }
                }
                Loader {
                    objectName: "addModuleRow"
                    active: page.hasModules
                    visible: active
                    width: parent.width
                    sourceComponent: AddModuleRow { app: page.app }
                }
                Loader {
                    objectName: "chainDurationRow"
                    active: page.hasModules
                    visible: active
                    width: parent.width
                    sourceComponent: ChainDurationRow { app: page.app }
                }
                Item { width: 1; height: 16 }
            }
        }

        Rectangle {
            objectName: "chainFooterDivider"
            visible: page.showGenerateBar
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.line
        }
        Loader {
            objectName: "generateHintRow"
            active: page.showGenerateHint
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            sourceComponent: GenerateHintRow { text: page.generateHint }
        }
        Loader {
            objectName: "customGenerateBar"
            active: page.showGenerateBar
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: GenerateArea {
                generating: page.app.generating
                progress: page.app.generationProgress
                stage: page.app.generationStage
                pulse: page.app.generatingPulse
                canGenerate: page.canGenerate
                platform: page.app.platform
                onGenerateClicked: page.app.invoke_generate_custom()
                onCancelClicked: page.app.invoke_cancel_generation()
            }
        }
    }
}
