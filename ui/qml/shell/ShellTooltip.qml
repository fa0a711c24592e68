// A tooltip bubble for one control: shown after the pointer rests 500 ms on it, 8 px below the pointer,
// hidden when the pointer leaves. One popup per owner at a time.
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
            bubble.x = hover.point.position.x
            bubble.y = hover.point.position.y + 8
            bubble.open()
        }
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
