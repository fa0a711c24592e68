// The grip at the left of a card's header, from which the card is dragged within its stage group. A press
// starts nothing: only more than 5 px of vertical travel starts the drag (sideways travel never does);
// from then on every move reports the travel since the press, and the release (or a cancelled press)
// ends the drag. The grip stays while its card is dragged, so the press that started the drag keeps it.
import QtQuick
import Nimbral

Item {
    id: handle
    property Item card: null
    property Platform platform: null

    readonly property bool dragging: area.dragSerial >= 0

    width: 24; height: 36

    Item {
        x: 4; y: 12; width: 16; height: 12
        Repeater {
            model: [1, 5.25, 9.5]
            delegate: Rectangle {
                required property real modelData
                x: 2; y: modelData; width: 12; height: 1.5; radius: 0.75
                color: handle.gripColor
            }
        }
    }
    // The grip's colour, eased between its states; set at once before the grip is complete, after it
    // has begun to go away and under reduced motion (an animation started while the items are built or
    // torn down could outlive its target).
    property bool settled: false
    Component.onCompleted: settled = true
    Component.onDestruction: {
        settled = false
        tint.stop()
    }
    property color gripColor: gripTarget
    readonly property color gripTarget: card && card.isDragged ? Qt.alpha(Theme.lightAccent, 0.9)
                                      : area.containsMouse ? Theme.mutedText : Qt.alpha(Theme.mutedText, 0.6)
    onGripTargetChanged: {
        tint.stop()
        if (!settled || !card || card.list === null || (platform && platform.reduceMotion)) {
            gripColor = gripTarget
        } else if (!Qt.colorEqual(gripColor, gripTarget)) {
            tint.to = gripTarget
            tint.start()
        }
    }
    ColorAnimation {
        id: tint
        target: handle; property: "gripColor"
        duration: 150
        easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut
    }

    MouseArea {
        id: area
        objectName: "dragGrip"
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: handle.platform && handle.platform.uiReady ? Qt.PointingHandCursor
                   : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor

        property real pressY: 0
        // The serial of the drag this grip started, or -1 while it drags nothing.
        property int dragSerial: -1

        function listPoint(mouseY: real): real {
            const list = handle.card ? handle.card.list : null
            return list ? area.mapToItem(list, 0, mouseY).y : mouseY
        }

        onPressed: (mouse) => { pressY = mouse.y }
        onPositionChanged: (mouse) => {
            const list = handle.card ? handle.card.list : null
            if (!pressed || !list) return
            // A drag the list has called off (its rows were replaced) stays off until the next press.
            if (dragSerial >= 0) {
                if (dragSerial !== list.dragSerial) return
                list.followDrag(dragSerial, mouse.y - pressY, listPoint(mouse.y))
            } else if (mouse.y - pressY > 5 || pressY - mouse.y > 5) {
                if (list.dragIndex >= 0) return
                dragSerial = list.beginDrag(handle.card, listPoint(mouse.y))
            }
        }
        onReleased: finish()
        onCanceled: finish()

        function finish() {
            const list = handle.card ? handle.card.list : null
            const serial = dragSerial
            dragSerial = -1
            if (serial >= 0 && list) list.endDrag(serial)
        }
    }
}
