// A shadow cast inside a rounded box's edge, as though the box were pressed into the surface: the
// outside of the box, moved by the offsets, blurred and seen only through the box. It draws nothing
// but the shadow; the box's own fill and border are the host's.
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: inset
    property real radius: 0
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property real blur: 0
    property color color: Qt.rgba(0, 0, 0, 0.3)

    // The band around the box is wide enough that the blur never reaches its outer edge.
    readonly property real band: Math.ceil(blur * 3 + Math.abs(horizontalOffset) + Math.abs(verticalOffset)) + 2

    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle { width: inset.width; height: inset.height; radius: inset.radius }
    }

    Item {
        id: outside
        x: -inset.band; y: -inset.band
        width: inset.width + 2 * inset.band; height: inset.height + 2 * inset.band
        visible: false
        // A ring whose inner edge is the box's own outline, moved by the offsets.
        Rectangle {
            x: inset.horizontalOffset; y: inset.verticalOffset
            width: parent.width; height: parent.height
            radius: inset.radius + inset.band
            color: "transparent"
            border.width: inset.band
            border.color: inset.color
        }
    }
    // A blur of b px spreads the edge as a CSS shadow of that blur does: a Gaussian of deviation b / 2.
    GaussianBlur {
        x: outside.x; y: outside.y
        width: outside.width; height: outside.height
        source: outside
        deviation: inset.blur / 2
        radius: Math.ceil(inset.blur * 1.5)
        samples: radius * 2 + 1
    }
}
