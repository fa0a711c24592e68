// The scrolling body of a Dreamscape tab: cards in as many columns as the tab area's width allows
// (CardLayout), a scroll area the user can drag, a wheel glide, and a thin scroll bar of its own at the
// right edge while the cards do not fit. The cards go inside as children and place themselves by cell
// with cellX and cellY; `cellCount` says how many cells they take.
//
// The wheel glide: a wheel turn over the cards adds 0.35 of its delta to a velocity (at most 80 px a
// step either way), and a 16 ms timer, running only while the velocity is not zero, moves the content
// by it and lets it decay by 0.9 a step until it falls below 0.5 px or the content reaches an end. A turn
// the cards cannot follow (they fit, or they already show their end in that direction) is left to what
// lies behind the grid, so a page that scrolls takes over where the grid stops.
import QtQuick
import Nimbral

Item {
    id: grid
    // The cards; they sit above the wheel area, which catches the wheel wherever it turns.
    default property alias cards: wheelArea.data
    // The width of the tab area whose cards the grid lays out (the grid is as wide).
    property real areaWidth: width
    property int cellCount: 0

    readonly property int columns: CardLayout.columns(areaWidth)
    readonly property real cardWidth: CardLayout.cardWidth(areaWidth)
    readonly property real columnStep: CardLayout.columnStep(areaWidth)
    readonly property real contentHeight: CardLayout.contentHeight(cellCount, areaWidth)
    readonly property bool overflows: height < contentHeight
    // The content's offset: 0 shows its top, negative values show content further down.
    readonly property real scrollY: -flick.contentY
    readonly property real minScrollY: Math.min(height - contentHeight, 0)
    readonly property real scrollRange: Math.max(contentHeight - height, 1)
    // At least 24 px, but never longer than the track it runs in.
    readonly property real thumbLength: Math.min(height, Math.max(height * height / Math.max(contentHeight, 1), 24))
    readonly property real thumbTravel: height - thumbLength
    readonly property real thumbY: Math.max(0, Math.min(1, -scrollY / scrollRange)) * thumbTravel
    property real scrollVelocity: 0

    function cellX(cell: int): real { return (cell % columns) * columnStep }
    function cellY(cell: int): real { return Math.floor(cell / columns) * CardLayout.rowStep }
    function scrollTo(y: real) { flick.contentY = -y }

    readonly property real stillVelocity: 1.1920929e-7

    function glideStep() {
        const y = Math.max(minScrollY, Math.min(0, scrollY + scrollVelocity))
        scrollTo(y)
        let velocity = scrollVelocity * 0.9
        const atTop = Math.abs(y) <= stillVelocity
        const atBottom = Math.abs(y - minScrollY) <= stillVelocity
        if (Math.abs(velocity) < 0.5 || (atTop && velocity > 0) || (atBottom && velocity < 0)) velocity = 0
        scrollVelocity = velocity
    }

    Timer {
        objectName: "glideTimer"
        interval: 16
        repeat: true
        running: Math.abs(grid.scrollVelocity) >= grid.stillVelocity
        onTriggered: grid.glideStep()
    }

    Flickable {
        id: flick
        objectName: "cardScrollArea"
        width: grid.width - 8
        height: grid.height
        contentWidth: width
        contentHeight: grid.contentHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Rows that go away leave no empty space below the last card.
        onContentHeightChanged: returnToBounds()

        MouseArea {
            id: wheelArea
            objectName: "wheelArea"
            width: flick.width
            height: Math.max(grid.contentHeight, grid.height)
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                // A touchpad reports pixels; a wheel reports its turn, 120 a notch.
                const delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y
                const atTop = grid.scrollY >= -grid.stillVelocity
                const atBottom = grid.scrollY <= grid.minScrollY + grid.stillVelocity
                if (grid.height >= grid.contentHeight || delta === 0 || (delta > 0 && atTop) || (delta < 0 && atBottom)) {
                    wheel.accepted = false
                    return
                }
                grid.scrollVelocity = Math.max(-80, Math.min(80, grid.scrollVelocity + delta * 0.35))
                wheel.accepted = true
            }
        }
    }

    Rectangle {
        objectName: "scrollTrack"
        visible: grid.overflows
        x: grid.width - 4
        width: 4; height: grid.height
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.06)

        Rectangle {
            objectName: "scrollThumb"
            y: grid.thumbY
            width: 4; height: grid.thumbLength
            radius: 2
            color: Qt.rgba(1, 1, 1, track.containsMouse || track.pressed ? 0.35 : 0.22)
            Behavior on color {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        MouseArea {
            id: track
            anchors.fill: parent
            hoverEnabled: true
            // The thumb's centre jumps to the pointer and follows it; a running glide goes on from there.
            function follow(pointerY: real) {
                const share = Math.max(0, Math.min(1, (pointerY - grid.thumbLength / 2) / Math.max(grid.thumbTravel, 1)))
                grid.scrollTo(-share * grid.scrollRange)
            }
            onPositionChanged: (mouse) => { if (pressed) follow(mouse.y) }
            onClicked: (mouse) => follow(mouse.y)
        }
    }
}
