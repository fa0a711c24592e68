// The easing curves that every animation of the UI uses, as cubic-bezier control points for
// easing.bezierCurve (Easing.Bezier).
pragma Singleton
import QtQuick
import Nimbral

QtObject {
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]
    readonly property var backOut: [0.34, 1.56, 0.64, 1, 1, 1]
}
