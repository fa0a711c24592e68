// The Dreamscape page once audio is loaded, top to bottom: the tabs with their card grid and the chain
// strip (the chain preview, or the random-chain hint for the random style), the PARAMETERS card with
// Variation, Brightness, the style's own slider and Duration (and the chain-locked note while a chain
// preset is applied, which locks and dims the first three), and the Generate pill. The grid takes the
// height the card and the pill leave. In a window too short for the grid's least height and the card,
// the tabs and the card scroll together above the Generate pill, which stays whole below them.
import QtQuick
import QtQuick.Layouts
import QtQml.Models
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: panel
    required property MainWindow app

    readonly property bool chainApplied: app.chainPresetId !== ""

    // Every change a row's slider reports goes out as a panel event first; a change of Variation,
    // Brightness or the style's slider is then also an edit of the values, which lets go of the chosen
    // preset (Duration is not).
    function rowReported(editsValues: bool) {
        panel.app.invoke_dreamscape_panel_event()
        if (editsValues) panel.app.invoke_ambient_params_edited()
    }

    // How many chips the chain preview would show.
    DelegateModel { id: previewRows; model: panel.app.chainPresetPreview; delegate: Item {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The tabs and the card, scrolling only when the panel is shorter than the tab area's least height
        // (the grid's 120 px) and the card.
        OverflowScroll {
            id: scroll
            objectName: "parametersScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentMinimum: tabSection.minimumHeight + cardSection.height

            // The tab area and, under it, the chain strip; it takes the height the card leaves.
            Item {
                id: tabSection
                objectName: "tabSection"
                readonly property real minimumHeight: 16 + tabs.minimumHeight + 10 + 24 + 4
                width: scroll.width
                height: scroll.contentHeight - cardSection.height
                clip: true

                DreamscapeTabs {
                    id: tabs
                    objectName: "dreamscapeTabs"
                    app: panel.app
                    x: 16; y: 16
                    width: panel.width - 32
                    height: Math.max(0, parent.height - 16 - 10 - 24 - 4)
                }
                Item {
                    objectName: "chainStripSlot"
                    x: 16; y: parent.height - 4 - 24
                    width: panel.width - 32; height: 24
                    clip: true
                    Loader {
                        objectName: "randomChainHint"
                        width: parent.width
                        active: panel.app.randomChainStyle
                        sourceComponent: RandomChainHint {}
                    }
                    Loader {
                        objectName: "chainPreviewStrip"
                        width: parent.width
                        active: !panel.app.randomChainStyle && previewRows.count > 0
                        sourceComponent: ChainPreviewStrip { chips: panel.app.chainPresetPreview }
                    }
                }
            }

            // The PARAMETERS card, 16 px inside its section on every side.
            Item {
                id: cardSection
                y: tabSection.height
                width: scroll.width
                height: card.height + 32

                RectangularGlow {
                    x: card.x; y: card.y + 6
                    width: card.width; height: card.height
                    glowRadius: 7
                    cornerRadius: Theme.cardRadius + glowRadius
                    color: Qt.rgba(0, 0, 0, 0.34)
                }
                Rectangle {
                    id: card
                    objectName: "parametersCard"
                    x: 16; y: 16
                    width: panel.width - 32
                    height: cardColumn.implicitHeight + 32
                    radius: Theme.cardRadius
                    color: Qt.alpha(Theme.cardSurface, 0.55)

                    // A faint sheen across the card's top 24 px.
                    Item {
                        width: card.width; height: 24
                        clip: true
                        Rectangle {
                            width: card.width; height: 24 + Theme.cardRadius
                            radius: Theme.cardRadius
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.035) }
                                GradientStop { position: 24 / (24 + Theme.cardRadius); color: Qt.rgba(1, 1, 1, 0) }
                            }
                        }
                    }
                    Column {
                        id: cardColumn
                        x: 16; y: 16
                        width: card.width - 32
                        spacing: 12

                        Text {
                            width: parent.width
                            text: "PARAMETERS"
                            font.pixelSize: Theme.labelSize
                            font.weight: 600
                            font.letterSpacing: 1.2
                            color: Theme.headingText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Loader {
                            objectName: "chainLockedNote"
                            active: panel.chainApplied
                            visible: active
                            width: parent.width
                            sourceComponent: ChainLockedNote { app: panel.app }
                        }
                        ParameterRow {
                            objectName: "variationRow"
                            width: parent.width
                            label: "Variation"
                            glyph: "funnel-bars"
                            minimum: 0; maximum: 100
                            value: panel.app.chaos
                            valueText: ParameterTexts.whole(value)
                            valueWord: ParameterTexts.variationWord(value)
                            locked: panel.chainApplied
                            platform: panel.app.platform
                            onMoved: (v) => { panel.app.chaos = v; panel.rowReported(true) }
                        }
                        ParameterRow {
                            objectName: "brightnessRow"
                            width: parent.width
                            label: "Brightness"
                            glyph: "sun"
                            minimum: -100; maximum: 100
                            value: panel.app.brightness
                            valueText: ParameterTexts.signed(value)
                            valueWord: ParameterTexts.brightnessWord(value)
                            locked: panel.chainApplied
                            platform: panel.app.platform
                            onMoved: (v) => { panel.app.brightness = v; panel.rowReported(true) }
                        }
                        ParameterRow {
                            objectName: "stretchRow"
                            width: parent.width
                            label: panel.app.stretchLabel
                            glyph: "left-right-arrows"
                            minimum: 3; maximum: 100
                            value: panel.app.stretchIntensity
                            valueText: ParameterTexts.withUnit(value, panel.app.stretchUnit)
                            locked: panel.chainApplied
                            platform: panel.app.platform
                            onMoved: (v) => { panel.app.stretchIntensity = v; panel.rowReported(true) }
                        }
                        // Duration stays free under a chain preset, and changing it drops nothing.
                        ParameterRow {
                            objectName: "durationRow"
                            width: parent.width
                            label: "Duration"
                            glyph: "clock"
                            minimum: 0.5; maximum: 30
                            value: panel.app.targetDuration
                            valueText: ParameterTexts.minutes(value)
                            platform: panel.app.platform
                            onMoved: (v) => { panel.app.targetDuration = v; panel.rowReported(false) }
                        }
                    }
                }
            }
        }

        GenerateArea {
            objectName: "dreamscapeGenerate"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            generating: panel.app.generating
            progress: panel.app.generationProgress
            stage: panel.app.generationStage
            pulse: panel.app.generatingPulse
            platform: panel.app.platform
            onGenerateClicked: panel.app.invoke_generate_dreamscape()
            onCancelClicked: panel.app.invoke_cancel_generation()
        }
    }
}
