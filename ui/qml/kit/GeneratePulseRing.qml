// The thin teal outline that breathes around a generate card while a generation runs: on every flip of
// `pulse` it eases over 1.2 s between the card's edge (opacity 0.8) and 1 % beyond each edge (0.2).
// The host fills the card with it; it starts at the end that matches `pulse` without animating.
import QtQuick
import Nimbral

Item {
    id: ring
    property bool pulse: false
    property real pulsePhase: pulse ? 1 : 0
    property bool started: false
    Behavior on pulsePhase {
        enabled: ring.started
        NumberAnimation { duration: Theme.pulseDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut }
    }
    Component.onCompleted: started = true

    Rectangle {
        objectName: "pulseRingOutline"
        x: -0.01 * ring.pulsePhase * ring.width
        y: -0.01 * ring.pulsePhase * ring.height
        width: (1 + 0.02 * ring.pulsePhase) * ring.width
        height: (1 + 0.02 * ring.pulsePhase) * ring.height
        opacity: 0.8 - 0.6 * ring.pulsePhase
        color: "transparent"
        radius: Theme.pillRadius
        border.width: 1.5
        border.color: Qt.alpha(Theme.accent, 0.4)
    }
}
