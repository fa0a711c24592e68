// The busy face of a generate card: a pulsing level icon, "Generating…" (or "Saving…" while the stage
// reads "Saving...") over the stage line, the percentage, and a track whose fill eases towards the
// progress under a sweeping shade. The fill and the percentage both keep to 0–100 %, whatever the
// progress reads. The host draws the card, takes the clicks (a click cancels) and creates the face
// afresh for every generation; the face fills the card.
import QtQuick
import Nimbral

Item {
    id: face
    property real progress: 0
    property string stage: ""
    // The window's platform flags; reduced motion stills the icon and removes the shade.
    property Platform platform: null

    readonly property bool still: platform ? platform.reduceMotion : false
    readonly property real trackWidth: width - 32
    // Progress kept to 0..1; a value that is not a number counts as 0.
    readonly property real shownProgress: progress > 1 ? 1 : progress > 0 ? progress : 0
    readonly property string percentText: Math.round(shownProgress * 100) + "%"
    readonly property string busyLabel: stage === "Saving..." ? "Saving\u2026" : "Generating\u2026"
    readonly property bool showStage: stage !== "" && stage !== "Saving..."
    property real fillWidth: Math.max(6, shownProgress * trackWidth)
    Behavior on fillWidth { NumberAnimation { duration: Theme.fadeDuration } }

    AnimationClock { id: clock; running: !face.still }

    // Padding 12 above and below, the content row, 8 px, the 6 px track.
    Item {
        id: contentRow
        x: 16; y: 12
        width: face.trackWidth
        height: Math.max(24, face.height - 24 - 8 - 6)

        Item {
            objectName: "levelIcon"
            width: 16; height: 24
            Repeater {
                model: [[1, 9, 6], [4, 5, 14], [7, 7, 10], [10, 9, 6], [13, 8, 8]]
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    x: modelData[0]; y: modelData[1]
                    width: 2; height: modelData[2]
                    radius: 1
                    color: Qt.rgba(1, 1, 1, face.still ? 0.65
                                   : 0.65 + 0.35 * Math.sin((clock.time * 0.3 + 72 * index) * Math.PI / 180))
                }
            }
        }
        Column {
            x: 28
            width: contentRow.width - 28 - 12 - percent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "busyLabel"
                width: parent.width
                text: face.busyLabel
                font.pixelSize: Theme.pillLabelSize
                font.weight: 600
                color: "#FFFFFF"
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                objectName: "stageLine"
                active: face.showStage
                visible: active
                width: parent.width
                sourceComponent: Text {
                    text: face.stage
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.labelSize
                    color: Qt.rgba(1, 1, 1, 0.8)
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Text {
            id: percent
            objectName: "progressPercent"
            anchors.right: parent.right
            height: parent.height
            text: face.percentText
            font.family: "Inter Tabular"
            font.pixelSize: Theme.labelSize
            font.weight: 600
            color: "#FFFFFF"
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        objectName: "progressTrack"
        x: 16; y: contentRow.y + contentRow.height + 8
        width: face.trackWidth; height: 6
        radius: Theme.trackRadius
        color: Qt.rgba(0, 0, 0, 0.2)

        Rectangle {
            objectName: "progressFill"
            width: face.fillWidth; height: 6
            radius: Theme.trackRadius
            color: Qt.rgba(1, 1, 1, 0.95)
            clip: true

            Loader {
                objectName: "shadeBand"
                active: !face.still
                sourceComponent: BusyShadeBand { fillWidth: face.fillWidth }
            }
        }
    }
}
