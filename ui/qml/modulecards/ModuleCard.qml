// One module of the Custom chain: a stage heading when the card opens a run of its stage, then the card
// itself: grip (while its stage holds two or more modules), stage bar, tinted module icon, name with the
// description under it while collapsed, and at the right the parameter count with the expand caret, the
// bypass button and the remove button; an expanded card adds a divider and its parameter editors.
//
// The card shows its row and changes nothing itself: every action goes to the window through the list
// with the card's current row index, and the card follows the rows the controller publishes back.
import QtQuick
import Nimbral

Column {
    id: moduleCard

    // The card's row of the chain.
    required property int index
    required property string moduleId
    required property string name
    required property string description
    required property color stageColor
    required property int stage
    required property bool expanded
    required property bool bypassed
    required property int paramCount
    required property int stageIndex
    required property int stageSize
    required property bool supportsSpread
    required property real spread

    property Item list: null
    property Platform platform: null

    readonly property real cardWidth: list ? list.cardWidth : 0
    readonly property bool isDragged: list !== null && list.dragIndex >= 0 && list.dragIndex === index
    readonly property var paramModel: list ? list.paramsOf(index) : null
    readonly property bool opensGroup: index === 0 || (list !== null && list.stageAt(index - 1) !== stage)
    readonly property bool showsParams: expanded && paramCount >= 1
    readonly property bool reduceMotion: platform !== null && platform.reduceMotion

    // How far the card slides aside while another card of its stage group is dragged across it.
    readonly property real dragShift: {
        if (!list || list.dragIndex < 0) return 0
        if (stage !== list.dragStage || index === list.dragIndex) return 0
        const from = list.dragStageIndex
        const to = list.dropSlot
        const s = stageIndex
        if (from < to) return from < s && s <= to ? -list.slotHeight : 0
        if (to < from) return to <= s && s < from ? list.slotHeight : 0
        return 0
    }

    // The slide eases over 150 ms with a slight overshoot. It jumps instead under reduced motion, before
    // the card is complete and once it or its list is going away: an animation started while the items
    // are built or torn down could outlive its target.
    property bool settled: false
    Component.onCompleted: settled = true
    Component.onDestruction: {
        settled = false
        shiftAnimation.stop()
    }
    onDragShiftChanged: {
        shiftAnimation.stop()
        if (!settled || reduceMotion || list === null) {
            slide.y = dragShift
        } else if (slide.y !== dragShift) {
            shiftAnimation.to = dragShift
            shiftAnimation.start()
        }
    }

    // Actions of the card's parts, sent with the card's current row.
    function setParam(param: int, value: real) { if (list) list.setParam(index, param, value) }
    function rerollSeed(param: int) { if (list) list.rerollSeed(index, param) }
    function setSpread(value: real) { if (list) list.setSpread(index, value) }

    objectName: "moduleCard" + index
    width: cardWidth
    spacing: 8

    Loader {
        objectName: "stageHeading"
        active: moduleCard.opensGroup
        visible: active
        width: moduleCard.cardWidth; height: 28
        sourceComponent: StageGroupHeading { card: moduleCard }
    }

    Item {
        id: body
        width: moduleCard.cardWidth
        height: slide.height

        Item {
            id: slide
            objectName: "cardBody"
            // Follows dragShift (see below).
            y: 0
            NumberAnimation {
                id: shiftAnimation
                target: slide; property: "y"
                duration: 150
                easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut
            }
            width: body.width
            height: Math.max(0, frameColumn.implicitHeight + 20)
            opacity: moduleCard.isDragged ? 0 : moduleCard.bypassed ? 0.6 : 1

            ModuleCardFrame {
                anchors.fill: parent
                radius: 10
                bypassed: moduleCard.bypassed
                stageColor: moduleCard.stageColor
            }

            Column {
                id: frameColumn
                x: 10; y: 10
                width: moduleCard.cardWidth - 16
                spacing: 8

                Item {
                    id: header
                    width: parent.width; height: 36

                    Row {
                        id: leftGroup
                        width: moduleCard.cardWidth - 146; height: 36

                        Loader {
                            id: handle
                            objectName: "dragHandleSlot"
                            active: moduleCard.stageSize > 1 || moduleCard.isDragged
                            visible: active
                            width: active ? 24 : 0; height: 36
                            sourceComponent: ModuleDragHandle { card: moduleCard; platform: moduleCard.platform }
                        }
                        Item {
                            width: 4; height: 36
                            Rectangle { y: 3; width: 4; height: 30; radius: 2; color: moduleCard.stageColor }
                        }
                        Item { width: 10; height: 36 }
                        Item {
                            width: 22; height: 36
                            SvgIcon {
                                x: 3; y: 10; width: 16; height: 16
                                source: ModuleIcons.moduleIconFor(moduleCard.moduleId)
                                tint: moduleCard.stageColor
                            }
                        }
                        Item { width: 8; height: 36 }
                        Item {
                            width: Math.max(0, leftGroup.width - handle.width - 44)
                            height: 36
                            Column {
                                width: parent.width
                                y: (36 - height) / 2
                                spacing: 2
                                PlainLabel {
                                    objectName: "moduleName"
                                    width: parent.width
                                    text: moduleCard.name
                                    font.pixelSize: Theme.bodySize
                                    font.weight: 700
                                    color: moduleCard.bypassed ? Theme.mutedText : Theme.primaryText
                                }
                                Loader {
                                    objectName: "moduleDescription"
                                    active: !moduleCard.expanded
                                    visible: active
                                    width: parent.width
                                    sourceComponent: PlainLabel {
                                        text: moduleCard.description
                                        font.pixelSize: Theme.labelSize
                                        color: Theme.secondaryText
                                    }
                                }
                            }
                        }
                    }

                    Row {
                        x: header.width - width
                        height: 36
                        spacing: 2

                        Loader {
                            objectName: "expandButtonSlot"
                            active: moduleCard.paramCount > 0
                            visible: active
                            sourceComponent: ModuleExpandButton { card: moduleCard }
                        }
                        Item {
                            objectName: "bypassButton"
                            width: 32; height: 36
                            Rectangle {
                                x: 2; y: 4; width: 28; height: 28; radius: 6
                                color: bypassArea.pressed ? Qt.rgba(1, 1, 1, 0.10)
                                     : bypassArea.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                            }
                            SvgIcon {
                                x: 9; y: 11; width: 14; height: 14
                                glyph: "power"
                                tint: !moduleCard.bypassed ? Theme.lightAccent
                                    : bypassArea.containsMouse ? Theme.secondaryText : Theme.mutedText
                            }
                            ClickArea {
                                id: bypassArea
                                anchors.fill: parent
                                onActivated: if (moduleCard.list) moduleCard.list.toggleBypass(moduleCard.index)
                            }
                            ShellTooltip { text: moduleCard.bypassed ? "Enable module" : "Bypass module" }
                        }
                        Item {
                            objectName: "removeButton"
                            width: 28; height: 36
                            Accessible.role: Accessible.Button
                            Accessible.name: "Remove module"
                            Rectangle {
                                x: 2; y: 6; width: 24; height: 24; radius: 6
                                color: removeArea.pressed ? Qt.alpha(Theme.danger, 0.15)
                                     : removeArea.containsMouse ? Qt.alpha(Theme.danger, 0.08) : "transparent"
                            }
                            SvgIcon {
                                x: 9; y: 13; width: 10; height: 10
                                glyph: "cross"
                                tint: removeArea.containsMouse ? Theme.danger : Theme.mutedText
                            }
                            ClickArea {
                                id: removeArea
                                anchors.fill: parent
                                onActivated: if (moduleCard.list) moduleCard.list.remove(moduleCard.index)
                            }
                            ShellTooltip { text: "Remove module" }
                        }
                    }
                }

                Loader {
                    objectName: "cardDivider"
                    active: moduleCard.showsParams
                    visible: active
                    width: parent.width; height: 1
                    sourceComponent: Rectangle { color: Qt.alpha(Theme.line, 0.3) }
                }
                Loader {
                    objectName: "paramListSlot"
                    active: moduleCard.showsParams
                    visible: active
                    width: parent.width
                    sourceComponent: ModuleParamList { card: moduleCard }
                }
            }
        }
    }
}
