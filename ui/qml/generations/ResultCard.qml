// One generated result in the list: a rounded translucent face with a soft shadow, a wash and a left
// accent bar in the result's colours, and a column of rows: the header (name, loop, remove), the player
// strip, the volume row while it is open, the style tag and the action row (Save, Use Seed). A row
// without a name shows "No result yet" instead. The card itself takes no input: its rows report clicks
// through its signals, each with the card's current row index, which the list forwards to the window.
// It turns the spinners of its rows while its result is exported or decoded for playback.
// The face (everything the card draws) exists only while the list shows some of the card: a card scrolled
// out of view keeps its state and its height, and lets go of its items and of the drawing surfaces that
// each of them holds, so a long list costs what it shows.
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
    // Whether anything the card draws lies in the list's view; the list sets it.
    property bool inView: true
    // The soft shadow: its blur, and how far its drawing reaches past the card's top and bottom (the glow
    // draws a box grown by its blur and corner radius on every side, 6 px lower than the card).
    readonly property real shadowBlur: 7
    readonly property real shadowCorner: Theme.cardRadius + shadowBlur
    readonly property real shadowReach: shadowBlur + shadowCorner + 6
    // The rows' height as last laid out, which the card keeps while its face is let go. A change of the
    // rows that show has the face made again to measure them, in view or not.
    property real rowsHeight: 0
    property bool measured: false
    readonly property var rowsShown: [hasResult, styleId !== "", volumeOpen]
    onRowsShownChanged: measured = false
    // The face reports its rows' height when a card's first face is made, and otherwise at the next turn of
    // the event loop: a face made as the card comes into view never changes the card's height while the list
    // is still placing the card. The face may go only once a report was taken, never while the loader is
    // still making it.
    function takeRowsHeight(height: real) {
        if (hasResult && height <= 0) return
        if (hasResult) rowsHeight = height
        Qt.callLater(markMeasured)
    }
    function markMeasured() { measured = true }

    // Turns the save and loading spinners, 6 degrees every 16 ms, only while something is busy.
    AnimationClock {
        id: spinnerClock
        running: (resultCard.saving || resultCard.loading) && !resultCard.app.platform.reduceMotion
    }
    readonly property real spinnerAngle: (Math.floor(spinnerClock.time / 16) * 6) % 360

    function unset(c: color): bool { return c.r === 0 && c.g === 0 && c.b === 0 && c.a === 0 }

    implicitHeight: hasResult ? rowsHeight + 32 : 32

    Loader {
        objectName: "resultFaceLoader"
        anchors.fill: parent
        active: resultCard.inView || !resultCard.measured
        sourceComponent: faceComponent
    }

    Component {
        id: faceComponent
        Item {
            objectName: "resultFace"
            opacity: resultCard.appear

            RectangularGlow {
                x: 0; y: 6
                width: parent.width; height: parent.height
                glowRadius: resultCard.shadowBlur
                spread: 0
                cornerRadius: resultCard.shadowCorner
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
                    function measure() { resultCard.takeRowsHeight(implicitHeight) }
                    // A card's first face is measured as it is made, so a new card takes its height at once.
                    Component.onCompleted: resultCard.rowsHeight > 0 ? Qt.callLater(measure) : measure()
                    onImplicitHeightChanged: Qt.callLater(measure)
                    // Rows that came or went without changing the height.
                    Connections {
                        target: resultCard
                        function onRowsShownChanged() { Qt.callLater(rows.measure) }
                    }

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
}
