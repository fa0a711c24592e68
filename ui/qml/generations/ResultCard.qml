// One generated result in the list: a rounded translucent face with a soft shadow, a wash and a left
// accent bar in the result's colours, and a column of rows: the header (name, loop, remove), the player
// strip, the volume row while it is open, the style tag and the action row (Save, Use Seed). A row
// without a name shows "No result yet" instead. The card itself takes no input: its rows report clicks
// through its signals, each with the card's current row index, which the list forwards to the window.
// It turns the spinners of its rows while its result is exported or decoded for playback.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: resultCard
    required property MainWindow app
    required property int index
    // The row's fields.
    required property string name
    required property string durationText
    required property string styleId
    required property string styleName
    required property var waveform
    required property color lightColorA
    required property color lightColorB
    required property color seedColorA
    required property color seedColorB
    required property color accentColor
    required property bool saved
    required property bool saving
    required property real volume
    required property bool looping
    required property bool playing
    required property string positionText
    required property real progress

    signal remove(int index)
    signal exportResult(int index)
    signal toggleLoop(int index)
    signal play(int index)
    signal seek(int index, real position)
    signal pause(int index)
    signal useRecipe(int index)
    signal setVolume(int index, real volume)

    readonly property bool isNewest: index === 0
    readonly property bool hasResult: name !== ""
    // The newest card fades in and reveals its waveform as the window animates a new result.
    readonly property real appear: isNewest ? app.resultAppearProgress : 1
    readonly property real waveProgress: isNewest ? app.resultWaveProgress : 1
    readonly property bool loading: index === app.loadingResultIndex
    readonly property string positionLabel: positionText === "" ? "0:00" : positionText
    // A colour left unset (exactly transparent black) takes the style's colour.
    readonly property color seedA: unset(seedColorA) ? StyleGradients.styleColorDeep(styleId) : seedColorA
    readonly property color seedB: unset(seedColorB) ? StyleGradients.styleColorBase(styleId) : seedColorB
    readonly property color lightA: unset(lightColorA) ? StyleGradients.styleColorBright(styleId) : lightColorA
    readonly property color lightB: unset(lightColorB) ? StyleGradients.styleColorPale(styleId) : lightColorB
    property bool volumeOpen: false

    // Turns the save and loading spinners, 6 degrees every 16 ms, only while something is busy.
    AnimationClock {
        id: spinnerClock
        running: (resultCard.saving || resultCard.loading) && !resultCard.app.platform.reduceMotion
    }
    readonly property real spinnerAngle: (Math.floor(spinnerClock.time / 16) * 6) % 360

    function unset(c: color): bool { return c.r === 0 && c.g === 0 && c.b === 0 && c.a === 0 }

    implicitHeight: hasResult ? rows.implicitHeight + 32 : 32

    Item {
        objectName: "resultFace"
        anchors.fill: parent
        opacity: resultCard.appear

        RectangularGlow {
            x: 0; y: 6
            width: parent.width; height: parent.height
            glowRadius: 7
            spread: 0
            cornerRadius: Theme.cardRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.34)
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: Theme.cardRadius
            color: Qt.rgba(0x1F / 255, 0x1C / 255, 0x21 / 255, 0.55)

            // Tint wash.
            Rectangle {
                visible: resultCard.hasResult
                anchors.fill: parent
                radius: Theme.cardRadius
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.alpha(resultCard.seedA, 0.30) }
                    GradientStop { position: 1; color: Qt.alpha(resultCard.seedB, 0.14) }
                }
            }
            // Top sheen over the first 24 px, its upper corners rounded with the face.
            Rectangle {
                visible: resultCard.hasResult
                width: parent.width; height: 24 + Theme.cardRadius
                radius: Theme.cardRadius
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.07) }
                    GradientStop { position: 24 / (24 + Theme.cardRadius); color: Qt.rgba(1, 1, 1, 0) }
                }
            }
            // Accent bar: the face's left 3 px in the result's light colour.
            Item {
                objectName: "resultAccentBar"
                visible: resultCard.hasResult
                width: 3; height: parent.height
                clip: true
                Rectangle {
                    width: face.width; height: face.height
                    radius: Theme.cardRadius
                    color: Qt.alpha(resultCard.lightA, 0.8)
                }
            }
            Loader {
                objectName: "noResultPlaceholder"
                anchors.fill: parent
                active: !resultCard.hasResult
                sourceComponent: NoResultPlaceholder {}
            }
            ColumnLayout {
                id: rows
                visible: resultCard.hasResult
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12

                ResultCardControls {
                    card: resultCard
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                }
                PlaybackStrip {
                    card: resultCard
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                }
                Loader {
                    objectName: "resultVolumeRow"
                    active: resultCard.volumeOpen
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 28
                    sourceComponent: ResultVolumeControl { card: resultCard }
                }
                ResultCardBadgeArea {
                    card: resultCard
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                }
                ResultActionRow {
                    card: resultCard
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                }
            }
        }
    }
}
