// A linear gradient at an angle in the CSS convention (90 runs left to right, 180 top to bottom, 135
// from the top-left corner to the bottom-right one), painted through the coverage of `source` (a hidden
// item: a ring, a bar, an icon) over this item's box. The gradient line runs through the centre and is
// just long enough that its ends touch the far corners, so stop 0 lies on one corner and stop 1 on the
// opposite one.
import QtQuick
import Qt5Compat.GraphicalEffects

LinearGradient {
    property real angle: 180

    readonly property real radians: angle * Math.PI / 180
    readonly property real halfLength: (Math.abs(width * Math.sin(radians)) + Math.abs(height * Math.cos(radians))) / 2
    readonly property real dx: Math.sin(radians) * halfLength
    readonly property real dy: -Math.cos(radians) * halfLength

    start: Qt.point(width / 2 - dx, height / 2 - dy)
    end: Qt.point(width / 2 + dx, height / 2 + dy)
}
