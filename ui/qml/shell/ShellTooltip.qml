// A tooltip bubble for one control: shown after the pointer rests 500 ms on it, 8 px below the pointer,
// hidden when the pointer leaves. One popup per owner at a time. The bubble stays whole inside the
// window: near the right edge it moves left, near the bottom it goes above the pointer instead.
import QtQuick
import QtQuick.Controls
import Nimbral

Item {
    id: area
    property string text
    anchors.fill: parent

    // Watches the control itself: a hover handler on an item laid over the control would take the
    // hover from the control's own pointer area, which then never shows its hover face.
    HoverHandler { id: hover; parent: area.parent }

    Timer {
        id: restTimer
        interval: 500
        running: hover.hovered
        onTriggered: {
            area.placeBubble(hover.point.position)
            bubble.open()
        }
    }

    // Keeps the bubble this far inside the window's edges.
    readonly property real windowMargin: 4

    function placeBubble(pointer: point) {
        const inWindow = area.mapToItem(null, pointer.x, pointer.y)
        const width = bubble.implicitWidth
        const height = bubble.implicitHeight
        let x = Math.min(inWindow.x, area.Window.width - windowMargin - width)
        let y = inWindow.y + 8
        if (y + height > area.Window.height - windowMargin) y = inWindow.y - 8 - height
        const local = area.mapFromItem(null, Math.max(windowMargin, x), Math.max(windowMargin, y))
        bubble.x = local.x
        bubble.y = local.y
    }
    Connections {
        target: hover
        function onHoveredChanged() { if (!hover.hovered) bubble.close() }
    }

    Popup {
        id: bubble
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: null
        contentItem: TooltipBody {
            text: area.text
            darkScheme: bubble.palette.window.hslLightness < 0.5
        }
    }
}
