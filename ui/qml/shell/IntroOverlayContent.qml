// The ten drifting dots over the start-up overlay.
import QtQuick
import Nimbral

Item {
    id: content
    required property MainWindow app
    readonly property bool still: app.platform.reduceMotion

    AnimationClock { id: clock; running: !content.still }

    Repeater {
        objectName: "introDots"
        model: [
            { size: 2, x: 0.12, y: 0.15, period: 25, delay: 0 },
            { size: 1.5, x: 0.85, y: 0.08, period: 30, delay: 1 },
            { size: 2.5, x: 0.3, y: 0.72, period: 28, delay: 2.5 },
            { size: 2, x: 0.7, y: 0.85, period: 32, delay: 4 },
            { size: 1.5, x: 0.5, y: 0.05, period: 26, delay: 5.5 },
            { size: 2, x: 0.08, y: 0.5, period: 34, delay: 3 },
            { size: 1.5, x: 0.92, y: 0.55, period: 29, delay: 6 },
            { size: 2, x: 0.4, y: 0.9, period: 31, delay: 7 },
            { size: 1.5, x: 0.65, y: 0.35, period: 27, delay: 8 },
            { size: 2, x: 0.2, y: 0.4, period: 33, delay: 9 }
        ]
        delegate: IntroOverlayRow {
            areaWidth: content.width
            areaHeight: content.height
            clockTime: clock.time
            still: content.still
        }
    }
}
