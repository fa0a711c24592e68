// The floating copy of a dragged module card that follows the pointer: grip, stage bar, icon and name on
// a dark card bordered in the stage colour, over a soft shadow.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: ghost
    property Item card: null

    readonly property color stageColor: card ? card.stageColor : "transparent"

    DropShadow {
        anchors.fill: face
        source: face
        verticalOffset: 2
        radius: 8
        samples: 17
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 10
        color: Qt.alpha(Theme.raisedSurface, 0.95)
        border.width: 1
        border.color: Qt.alpha(ghost.stageColor, 0.5)

        Item {
            x: 14; y: 22; width: 16; height: 12
            Repeater {
                model: [1, 5.25, 9.5]
                delegate: Rectangle {
                    required property real modelData
                    x: 2; y: modelData; width: 12; height: 1.5; radius: 0.75
                    color: Qt.alpha(Theme.lightAccent, 0.9)
                }
            }
        }
        Rectangle { x: 34; y: 13; width: 4; height: 30; radius: 2; color: ghost.stageColor }
        SvgIcon {
            x: 51; y: 20; width: 16; height: 16
            source: ModuleIcons.moduleIconFor(ghost.card ? ghost.card.moduleId : "")
            tint: ghost.stageColor
        }
        PlainLabel {
            objectName: "ghostName"
            x: 78; width: Math.max(0, parent.width - 88); height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: ghost.card ? ghost.card.name : ""
            font.pixelSize: Theme.bodySize
            font.weight: 700
        }
    }
}
