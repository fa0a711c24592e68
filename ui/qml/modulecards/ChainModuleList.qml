// The chain's module cards, one per row of the chain in chain order, stacked 8 px apart under their stage
// headings, between the Custom page's seed header and its Add Module row. The list hands every card its
// row and its parameter rows, sends every card action to the window with the card's row index, and runs
// the drag that reorders a module within its stage group: the dragged card turns invisible in its place,
// a floating copy follows the pointer, and the other cards of the group slide aside one slot per 68 px.
//
// The order of the modules belongs to the controller: a drop only asks for the move, and the new order
// shows when the controller publishes new rows. New rows (a move, an undo, any rewrite of the chain) call
// off a drag that is still running, so a drag never outlives the cards it was started on.
import QtQuick
import Nimbral

Item {
    id: chainList
    objectName: "chainCards"
    required property MainWindow app

    // Every card is as wide as the chainList.
    readonly property real cardWidth: width
    // The pointer travel that moves the dragged module by one place.
    readonly property real slotHeight: 68

    // The running drag; dragIndex is -1 while none runs.
    property int dragIndex: -1
    property int dragStage: -1
    property int dragStageIndex: -1
    property int dragStageSize: 0
    property real dragOffset: 0
    property real ghostY: 0
    property Item draggedCard: null
    // Changes whenever a drag ends or is called off: a grip still reporting for an older drag is ignored.
    property int dragSerial: 0

    // The place within the stage group where the dragged module would land, and its row.
    readonly property int dropSlot: dragIndex < 0 ? -1
        : Math.max(0, Math.min(Math.max(dragStageSize - 1, 0), dragStageIndex + roundHalfAway(dragOffset / slotHeight)))
    readonly property int dropIndex: dragIndex < 0 ? -1 : dragIndex - dragStageIndex + dropSlot

    implicitWidth: 400
    implicitHeight: column.implicitHeight

    // Halves go away from zero: -0.5 gives -1.
    function roundHalfAway(x: real): int {
        return x < 0 ? -Math.round(-x) : Math.round(x)
    }

    // The parameter rows of the card at a row; re-read whenever the window publishes new ones.
    property int paramsRevision: 0
    function paramsOf(row: int) {
        paramsRevision
        return app.chainItemParams ? app.moduleParamsAt(row) : null
    }

    // The stage of the card at a row (0 when there is none), re-read whenever cards come and go.
    property int cardsRevision: 0
    function stageAt(row: int): int {
        cardsRevision
        const card = cards.itemAt(row)
        return card ? card.stage : 0
    }

    // Card actions, each sent to the window with the card's current row.
    function setParam(row: int, param: int, value: real) { app.invoke_set_module_param(row, param, value) }
    function rerollSeed(row: int, param: int) { app.invoke_reroll_module_seed(row, param) }
    function setSpread(row: int, value: real) { app.invoke_set_module_amount(row, value) }
    function toggleBypass(row: int) { app.invoke_toggle_module_bypass(row) }
    function toggleExpanded(row: int) { app.invoke_toggle_module_expanded(row) }
    function remove(row: int) { app.invoke_remove_module(row) }

    // The drag, driven by a card's grip; pointer positions are in list coordinates. Returns the serial
    // that the grip quotes in its later reports.
    function beginDrag(card: Item, pointerY: real): int {
        ghostY = pointerY - 28
        dragOffset = 0
        dragStage = card.stage
        dragStageIndex = card.stageIndex
        dragStageSize = card.stageSize
        draggedCard = card
        dragIndex = card.index
        return dragSerial
    }
    function followDrag(serial: int, offset: real, pointerY: real) {
        if (serial !== dragSerial || dragIndex < 0) return
        dragOffset = offset
        ghostY = pointerY - 28
    }
    function endDrag(serial: int) {
        if (serial !== dragSerial) return
        const from = dragIndex
        const to = dropIndex
        stopDrag()
        if (from >= 0 && to >= 0 && from !== to) app.invoke_move_module(from, to)
    }
    function stopDrag() {
        dragIndex = -1
        dragStage = -1
        dragOffset = 0
        draggedCard = null
        dragSerial += 1
    }

    Connections {
        target: chainList.app
        function onChainItemsChanged() { chainList.stopDrag() }
    }
    Connections {
        target: chainList.app.chainItems
        function onModelReset() { chainList.stopDrag() }
        function onRowsInserted() { chainList.stopDrag() }
        function onRowsRemoved() { chainList.stopDrag() }
        function onRowsMoved() { chainList.stopDrag() }
    }
    Connections {
        target: chainList.app.chainItemParams
        function onModelReset() { chainList.paramsRevision += 1 }
        function onRowsInserted() { chainList.paramsRevision += 1 }
        function onRowsRemoved() { chainList.paramsRevision += 1 }
        function onRowsMoved() { chainList.paramsRevision += 1 }
        function onDataChanged() { chainList.paramsRevision += 1 }
    }

    Column {
        id: column
        width: chainList.width
        spacing: 8

        Repeater {
            id: cards
            model: chainList.app.chainItems
            onItemAdded: chainList.cardsRevision += 1
            onItemRemoved: chainList.cardsRevision += 1
            delegate: ModuleCard {
                list: chainList
                platform: chainList.app.platform
            }
        }
    }

    Loader {
        objectName: "chainDragGhost"
        active: chainList.dragIndex >= 0 && chainList.dragIndex < cards.count && chainList.draggedCard !== null
        x: 0; y: chainList.ghostY
        z: 1
        width: chainList.cardWidth; height: 56
        sourceComponent: ChainDragGhost { card: chainList.draggedCard }
    }
}
