// The two-segment Dreamscape/Custom switch with its sliding highlight.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: modeSwitch
    required property MainWindow app

    DropShadow {
        anchors.fill: container
        source: container
        verticalOffset: 1
        radius: 5
        samples: 11
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Rectangle {
        id: container
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.28)
        SheenBorder {
            anchors.fill: parent
            radius: 18
            topColor: Qt.rgba(1, 1, 1, 0.09)
            bottomColor: Qt.rgba(1, 1, 1, 0.02)
        }
    }
    Rectangle {
        objectName: "modeHighlight"
        y: 3; width: 117; height: 30
        x: modeSwitch.app.activeMode * 117 + 3
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut } }
        radius: 15
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#763AE2" }
            GradientStop { position: 1; color: "#4779C7" }
        }
    }
    Repeater {
        model: ["Dreamscape", "Custom"]
        delegate: Rectangle {
            id: segment
            required property string modelData
            required property int index
            readonly property bool active: modeSwitch.app.activeMode === index
            objectName: modelData + "Segment"
            x: 3 + index * 117; y: 3; width: 117; height: 30
            radius: 15
            color: mouse.containsMouse && !active ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            Text {
                anchors.fill: parent
                text: segment.modelData
                font.pixelSize: 13; font.weight: 600
                color: segment.active ? "#FFFFFF" : mouse.containsMouse ? Qt.lighter("#AEC3BE", 1.3) : "#AEC3BE"
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: modeSwitch.app.activeMode = segment.index
            }
        }
    }
}
