// One sound drawn as a row of pill-shaped bars, one per peak, with the playhead line above them. A click
// or a press-and-drag seeks. In trim mode the bars outside the selection dim, the seek area rests and the
// trim handles lie on top and take the pointer. The strip core creates the view while it has peaks.
import QtQuick
import Nimbral

Item {
    id: view
    // Peaks 0..1, a list model of floats or an array; a value outside 0..1 is drawn clamped.
    property var waveform: []
    // Playhead as a fraction of the length; negative: no playhead.
    property real progress: -1
    // Left-to-right reveal of the bars; 1 shows them whole.
    property real revealProgress: 1
    property color barColor: Theme.accent
    property bool useGradient: false
    property color gradientStartColor: "transparent"
    property color gradientEndColor: "transparent"
    property bool selectionEnabled: false
    property color selectionColor: Theme.amber
    property real selectionStart: 0
    property real selectionEnd: 1
    property real selectionMinSpan: 0
    property bool selectionEditable: true
    property Platform platform: null

    // A click or a drag on the bars, as a fraction 0..1; in trim mode a click inside the selection.
    signal seek(real position)
    // The trim handles moved an end of the selection; the host stores it, and the value comes back
    // down through selectionStart / selectionEnd.
    signal selectionStartMoved(real start)
    signal selectionEndMoved(real end)
    // After every drag step of a trim handle and after an edge snap on release.
    signal selectionChanged()

    readonly property real innerWidth: width - 4
    readonly property real innerHeight: height - 8
    readonly property int count: bars.count
    // The slot of one bar, the share of it the bar fills, and the bar's width.
    readonly property real pitch: count > 0 ? innerWidth / count : 0
    readonly property real fillRatio: pitch > 3 ? 0.7 : pitch > 1.5 ? 0.85 : 1
    readonly property real barWidth: Math.max(0.5, pitch * fillRatio)
    readonly property real playedWidth: innerWidth * Math.min(progress, 1)
    readonly property color playheadColor: selectionEnabled ? "#FFFFB7"
                                         : useGradient ? Qt.lighter(mixedGradient(0.5), 1.15) : "#B2F5EA"

    // The gradient colour at t (0 = first bar, 1 = last bar).
    function mixedGradient(t: real): color {
        const a = gradientStartColor
        const b = gradientEndColor
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }
    function clamp01(value: real): real { return value > 1 ? 1 : value > 0 ? value : 0 }

    Item {
        id: inner
        objectName: "waveformInner"
        x: 2; y: 4
        width: view.innerWidth
        height: view.innerHeight

        Repeater {
            id: bars
            objectName: "waveformBars"
            model: view.waveform
            delegate: Rectangle {
                id: bar
                required property int index
                required property var modelData
                readonly property real peak: view.clamp01(modelData)
                // Bars behind the reveal front grow from 5 % to full height over four slots.
                readonly property real reveal: {
                    const front = view.revealProgress
                    if (front >= 1) return 1
                    const u = index / view.count
                    if (u >= front) return 0.05
                    return Math.max(0.05, Math.min(1, 0.05 + 0.2375 * (front - u) * view.count))
                }
                readonly property real restingOpacity: 0.25 + 0.4 * peak
                readonly property real centre: (index + 0.5) / view.count
                readonly property bool dimmed: view.selectionEnabled
                                               && (centre < view.selectionStart || centre > view.selectionEnd)
                readonly property bool played: view.progress >= 0 && x + width / 2 <= view.playedWidth

                x: index * view.pitch
                width: view.barWidth
                height: Math.max(2, view.innerHeight * peak * reveal)
                y: (view.innerHeight - height) / 2
                radius: Math.max(0.5, width / 2)
                color: view.selectionEnabled ? view.selectionColor
                     : view.useGradient ? view.mixedGradient(view.count < 2 ? 0 : index / (view.count - 1))
                     : view.barColor
                opacity: dimmed ? 0.45 * restingOpacity : played ? 1 : restingOpacity
                Behavior on color {
                    ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
                }
            }
        }

        Rectangle {
            objectName: "playhead"
            visible: view.progress >= 0
            readonly property real at: {
                const px = view.innerWidth * view.clamp01(view.progress)
                return view.selectionEnabled ? Math.max(8, Math.min(px, view.innerWidth - 8)) : px
            }
            x: at - 1
            width: 2; height: view.innerHeight
            radius: 1
            color: view.playheadColor
        }

        MouseArea {
            id: seekArea
            objectName: "waveformSeekArea"
            anchors.fill: parent
            enabled: !view.selectionEnabled
            preventStealing: true
            cursorShape: view.platform && view.platform.uiReady ? Qt.PointingHandCursor
                       : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPositionChanged: (mouse) => { if (pressed) view.seek(view.clamp01(mouse.x / view.innerWidth)) }
            onClicked: (mouse) => view.seek(view.clamp01(mouse.x / view.innerWidth))
        }

        Loader {
            objectName: "trimHandles"
            anchors.fill: parent
            active: view.selectionEnabled
            sourceComponent: WaveformTrimHandles {
                selectionStart: view.selectionStart
                selectionEnd: view.selectionEnd
                minSpan: view.selectionMinSpan
                color: view.selectionColor
                editable: view.selectionEditable
                platform: view.platform
                onSeek: (position) => view.seek(position)
                onStartMoved: (start) => view.selectionStartMoved(start)
                onEndMoved: (end) => view.selectionEndMoved(end)
                onSelectionChanged: view.selectionChanged()
            }
        }
    }
}
