// A tooltip bubble for one control: shown after the pointer rests 500 ms on it, 8 px below the pointer,
// hidden when the pointer leaves. One popup per owner at a time.
import QtQuick
import QtQuick.Controls
import Nimbral

Item {
    id: area
    property string text
    anchors.fill: parent

    HoverHandler { id: hover }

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
        background: Rectangle {
            radius: 4
            color: "#2C2C2C"
            border.width: 1
            border.color: "#14FFFFFF"
        }
        contentItem: Text {
            leftPadding: 9; rightPadding: 9; topPadding: 6; bottomPadding: 6
            text: area.text
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.pixelSize: 12
        }
    }
}
