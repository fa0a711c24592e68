// The card that stands in the left column while no sound is loaded: a click anywhere on it opens the
// file dialog, and a file dropped anywhere on the window is imported (the window does that). While a
// drag that carries an audio file is over the window the card lights up in teal and says "Release to
// import".
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: zone
    required property MainWindow app
    readonly property bool hovering: app.dragHovering

    implicitHeight: 200
    Accessible.role: Accessible.Button
    Accessible.name: mainText.text

    // The glow around the card while a file hovers; it stays outside the card, whose own fill is a
    // faint teal.
    Item {
        id: glow
        x: -12; y: -12
        width: zone.width + 24; height: zone.height + 24
        visible: false
        RectangularGlow {
            x: 12; y: 12
            width: zone.width; height: zone.height
            glowRadius: 10
            spread: 0
            cornerRadius: Theme.cardRadius + glowRadius
            color: zone.hovering ? Qt.alpha(Theme.accent, 0.3) : "transparent"
            Behavior on color {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
    }
    Item {
        id: cardShape
        anchors.fill: glow
        visible: false
        Rectangle { x: 12; y: 12; width: zone.width; height: zone.height; radius: Theme.cardRadius }
    }
    OpacityMask {
        objectName: "dropZoneGlow"
        anchors.fill: glow
        visible: zone.hovering
        source: glow
        maskSource: cardShape
        invert: true
    }
    Rectangle {
        id: card
        objectName: "dropZoneCard"
        anchors.fill: parent
        radius: Theme.cardRadius
        color: zone.hovering ? Qt.alpha(Theme.accent, 0.08)
             : area.pressed ? Qt.alpha(Theme.raisedSurface, 0.6)
             : area.containsMouse ? Qt.alpha(Theme.raisedSurface, 0.55) : Qt.alpha(Theme.raisedSurface, 0.5)
        Behavior on color {
            ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }
    // The teal border while a file hovers, painted with its gradient through a ring.
    Rectangle {
        id: ring
        anchors.fill: parent
        radius: Theme.cardRadius
        color: "transparent"
        border.width: 2.5
        border.color: "white"
        visible: false
    }
    AngledGradient {
        objectName: "dropZoneBorder"
        anchors.fill: parent
        visible: zone.hovering
        source: ring
        angle: 135
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.accent }
            GradientStop { position: 1; color: "#81E6D9" }
        }
    }
    // The dashed outline is drawn on a 660 x 200 frame and stretched with the card.
    Item {
        objectName: "dropZoneFrame"
        visible: !zone.hovering
        width: 660; height: 200
        transform: Scale { xScale: zone.width / 660; yScale: zone.height / 200 }
        DashedFrame {
            x: 0.25; y: 0.25
            width: 659.5; height: 199.5
            radius: 16
            strokeWidth: 1.5
            dashPattern: [8 / 1.5, 4 / 1.5]
            strokeColor: Qt.alpha(Theme.lightAccent, 0.22)
        }
    }
    ClickArea {
        id: area
        objectName: "dropZoneArea"
        anchors.fill: parent
        onActivated: zone.app.invoke_open_audio_file()
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: zone.width
        spacing: 16

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 48
            Item {
                width: 40; height: 40
                Repeater {
                    model: [[4, 12, 14], [10, 24, 8], [16, 32, 4], [22, 20, 10], [28, 28, 6], [34, 16, 12]]
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: "dropZoneBar" + index
                        x: modelData[0]; y: modelData[2]
                        width: 3; height: modelData[1]
                        Rectangle { id: barShape; anchors.fill: parent; radius: 1.5; visible: false }
                        // At rest each bar carries its own copy of the diagonal gradient.
                        AngledGradient {
                            anchors.fill: parent
                            source: barShape
                            angle: 135
                            gradient: barGradient
                            visible: !zone.hovering
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 1.5
                            visible: zone.hovering
                            color: Theme.accent
                        }
                    }
                }
            }
            Rectangle {
                objectName: "dropZonePlusBadge"
                width: 18; height: 18
                radius: 9
                color: zone.hovering ? Theme.accent : Qt.alpha(Theme.accent, 0.6)
                Rectangle { x: 4; y: 8; width: 10; height: 2; radius: 1; color: Theme.deepSurface }
                Rectangle { x: 8; y: 4; width: 2; height: 10; radius: 1; color: Theme.deepSurface }
            }
        }
        Text {
            id: mainText
            objectName: "dropZoneText"
            width: zone.width
            text: zone.hovering ? "Release to import" : "Drop an audio file here"
            font.pixelSize: Theme.bodySize
            color: zone.hovering ? Theme.accent : Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "dropZoneHint"
            width: zone.width
            text: "or tap to browse"
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            horizontalAlignment: Text.AlignHCenter
            opacity: zone.hovering ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: Theme.pressDuration } }
        }
        Row {
            objectName: "formatBadges"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 18
            spacing: 6
            Repeater {
                model: ["WAV", "MP3", "FLAC", "AIFF", "OGG", "M4A"]
                delegate: Rectangle {
                    required property string modelData
                    width: 36; height: 18
                    radius: 9
                    color: Theme.pressedSurface
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: Theme.captionSize
                        font.weight: 500
                        color: Theme.mutedText
                    }
                }
            }
        }
    }

    // The resting fill of the glyph's bars, top-left to bottom-right.
    Gradient {
        id: barGradient
        GradientStop { position: 0; color: Qt.alpha(Theme.accent, 0.6) }
        GradientStop { position: 1; color: Qt.alpha(Theme.violet, 0.4) }
    }
}
