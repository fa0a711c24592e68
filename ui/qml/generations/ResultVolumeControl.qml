// The volume row of a result card: a small speaker, a thin slider and the volume as a percentage. A click
// or a drag on the slider asks the window for that result's new volume; fill, knob and percentage follow
// the card's volume once the window has stored it. It fades in when the row opens.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: row
    property Item card  // the ResultCard that holds this row
    // The stored volume, kept to what it can mean.
    readonly property real shown: SliderGeometry.share(card.volume, 0, 1)
    property bool opened: false
    Component.onCompleted: opened = Qt.binding(() => row.card.volumeOpen)

    implicitHeight: 28
    clip: true
    opacity: opened ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8
        Item {
            Layout.preferredWidth: 14
            Layout.minimumWidth: 14
            Layout.fillHeight: true
            SvgIcon { x: 1; y: 8; width: 12; height: 12; glyph: "speaker-soft"; tint: Theme.mutedText }
        }
        Item {
            id: slider
            objectName: "resultVolumeSlider"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle {
                y: 12; width: slider.width; height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            Rectangle {
                objectName: "resultVolumeFill"
                y: 12; width: row.shown * slider.width; height: 4
                radius: 2
                color: Qt.alpha(Theme.lightAccent, 0.45)
            }
            DropShadow {
                anchors.fill: knob
                source: knob
                radius: 3
                samples: 7
                color: "#4C000000"
            }
            Rectangle {
                id: knob
                objectName: "resultVolumeKnob"
                x: SliderGeometry.thumbX(row.shown * slider.width, width); y: 8
                width: 18; height: 12
                radius: 6
                color: Theme.lightAccent
                SheenBorder { anchors.fill: parent; radius: 6 }
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                cursorShape: row.card.app.platform.uiReady ? Qt.PointingHandCursor
                           : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                function ask(x: real) {
                    row.card.setVolume(row.card.index, Math.max(0, Math.min(1, x / slider.width)))
                }
                onPositionChanged: (mouse) => { if (pressed) ask(mouse.x) }
                onClicked: (mouse) => ask(mouse.x)
            }
        }
        Text {
            objectName: "resultVolumePercent"
            Layout.preferredWidth: 32
            Layout.minimumWidth: 32
            Layout.fillHeight: true
            text: Math.round(row.shown * 100) + "%"
            font.family: "Inter Tabular"
            font.pixelSize: Theme.labelSize
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
