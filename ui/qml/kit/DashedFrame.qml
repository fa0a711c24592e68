// A rounded rectangle outlined with a dashed line (drop zones, empty slots), the stroke lying inside the
// item. `dashPattern` gives dash and gap lengths in units of the stroke width.
import QtQuick
import QtQuick.Shapes
import Nimbral

Shape {
    id: frame
    property color strokeColor: Qt.alpha(Theme.secondaryText, 0.4)
    property real strokeWidth: 1
    property real radius: Theme.cardRadius
    property var dashPattern: [4, 4]
    property color fillColor: "transparent"

    readonly property real inset: strokeWidth / 2
    readonly property real corner: Math.max(0, Math.min(radius, width / 2 - inset, height / 2 - inset))
    readonly property real rightEdge: width - inset
    readonly property real bottomEdge: height - inset

    // Smooth edges on the curves without a multisampled window.
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: frame.strokeColor
        strokeWidth: frame.strokeWidth
        strokeStyle: ShapePath.DashLine
        dashPattern: frame.dashPattern
        fillColor: frame.fillColor
        capStyle: ShapePath.FlatCap
        startX: frame.inset + frame.corner; startY: frame.inset
        PathLine { x: frame.rightEdge - frame.corner; y: frame.inset }
        PathArc { x: frame.rightEdge; y: frame.inset + frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.rightEdge; y: frame.bottomEdge - frame.corner }
        PathArc { x: frame.rightEdge - frame.corner; y: frame.bottomEdge; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset + frame.corner; y: frame.bottomEdge }
        PathArc { x: frame.inset; y: frame.bottomEdge - frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset; y: frame.inset + frame.corner }
        PathArc { x: frame.inset + frame.corner; y: frame.inset; radiusX: frame.corner; radiusY: frame.corner }
    }
}
