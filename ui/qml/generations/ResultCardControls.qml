// The header row of a result card: a check mark that grows in with the newest card, the result's name,
// the "NEW" badge on the newest card, and at the right end the loop toggle and the remove button, each
// with its tooltip.
import QtQuick
import QtQuick.Layouts
import Nimbral

RowLayout {
    id: header
    property Item card  // the ResultCard that holds this row
    readonly property real checkScale: Math.max(0, Math.min(1, card.appear * 1.3))
    spacing: 8

    Item {
        Layout.preferredWidth: 14
        Layout.minimumWidth: 14
        Layout.fillHeight: true
        SvgIcon {
            objectName: "resultCheck"
            width: header.checkScale * 14; height: width
            x: (14 - width) / 2
            y: (parent.height - height) / 2
            opacity: header.card.appear
            glyph: "check-mark"
            tint: header.card.styleId === "custom" ? header.card.lightA : StyleGradients.styleColorBright(header.card.styleId)
        }
    }
    PlainLabel {
        objectName: "resultName"
        // As wide as the name up to the room there is; a longer name is cut.
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: 0
        text: header.card.name
        font.pixelSize: Theme.bodySize
        font.weight: Font.Bold
        verticalAlignment: Text.AlignVCenter
    }
    Item {
        objectName: "newBadge"
        visible: header.card.isNewest
        Layout.preferredWidth: badgeLabel.implicitWidth + 16
        Layout.minimumWidth: badgeLabel.implicitWidth + 16
        Layout.fillHeight: true
        opacity: header.card.appear
        Rectangle {
            y: (parent.height - 18) / 2
            width: parent.width; height: 18
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.25)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.14)
            Text {
                id: badgeLabel
                anchors.centerIn: parent
                text: "NEW"
                font.pixelSize: Theme.captionSize
                font.weight: Font.ExtraBold
                color: Theme.primaryText
            }
        }
    }
    Item { Layout.fillWidth: true }

    Item {
        objectName: "loopToggle"
        Layout.preferredWidth: 40
        Layout.minimumWidth: 40
        Layout.preferredHeight: 40
        Layout.alignment: Qt.AlignTop
        Accessible.role: Accessible.CheckBox
        Accessible.name: "Loop playback"
        Accessible.checkable: true
        Accessible.checked: header.card.looping
        Accessible.onToggleAction: header.card.toggleLoop(header.card.index)
        Accessible.onPressAction: header.card.toggleLoop(header.card.index)
        SvgIcon {
            objectName: "loopIcon"
            x: 12; y: 12
            width: 16; height: 16
            glyph: header.card.looping ? "repeat" : "arrow-to-bar"
            readonly property color base: header.card.looping ? Theme.lightAccent : Theme.primaryText
            tint: loopArea.containsMouse ? Qt.lighter(base, 1.15) : base
            Behavior on tint {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        ClickArea {
            id: loopArea
            objectName: "loopButton"
            anchors.fill: parent
            onActivated: header.card.toggleLoop(header.card.index)
        }
        ShellTooltip { objectName: "loopTooltip"; text: header.card.looping ? "Loop: on" : "Loop: off" }
    }
    Item {
        Layout.preferredWidth: 40
        Layout.minimumWidth: 40
        Layout.preferredHeight: 40
        Layout.alignment: Qt.AlignTop
        SvgIcon {
            objectName: "removeIcon"
            x: 13; y: 13
            width: 14; height: 14
            glyph: "cross"
            tint: removeArea.containsMouse ? Theme.danger : Theme.primaryText
            Behavior on tint {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        ClickArea {
            id: removeArea
            objectName: "removeButton"
            anchors.fill: parent
            onActivated: header.card.remove(header.card.index)
        }
        ShellTooltip { objectName: "removeTooltip"; text: "Remove result" }
    }
}
