// The teal glow that breathes along the bottom of the mode column while a generation runs.
import QtQuick
import Nimbral

Rectangle {
    id: glow
    required property MainWindow app
    readonly property bool still: app.platform.reduceMotion
    readonly property real pulse: still ? 0.5 : (Math.sin(clock.time * 0.2 * Math.PI / 180) + 1) / 2

    AnimationClock { id: clock; running: !glow.still }

    height: 100
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0x4F / 255, 0xD1 / 255, 0xC5 / 255, 0) }
        GradientStop { position: 1; color: Qt.rgba(0x4F / 255, 0xD1 / 255, 0xC5 / 255, 0.02 + 0.06 * glow.pulse) }
    }
}
