// The module chain of the current Dreamscape selection as one row of small chips, left to right, joined
// by chevrons: each chip shows its module's icon in the module's category colour and its name. The row
// keeps its natural width and scrolls sideways when it is wider than the strip (a drag, a touchpad's
// sideways swipe, or a mouse wheel, which has no sideways turn). It only displays.
import QtQuick
import Nimbral

Flickable {
    id: strip
    property var chips: null

    height: 24
    contentWidth: row.width
    contentHeight: 24
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds

    // A plain wheel turns up and down only: here it moves the chips sideways, 40 px a notch, while they
    // do not fit; otherwise the wheel is left alone.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse
        enabled: strip.contentWidth > strip.width
        onWheel: (event) => {
            if (event.angleDelta.x !== 0 || event.angleDelta.y === 0) {
                event.accepted = false
                return
            }
            const lastX = strip.contentWidth - strip.width
            strip.contentX = Math.max(0, Math.min(lastX, strip.contentX - event.angleDelta.y / 120 * 40))
        }
    }

    Row {
        id: row
        objectName: "chainPreviewRow"
        height: 24
        leftPadding: 4; rightPadding: 4
        topPadding: 2; bottomPadding: 2
        spacing: 4
        Repeater {
            model: strip.chips
            delegate: ChainPreviewItem {}
        }
    }
}
