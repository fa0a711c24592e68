// The soft shade that sweeps across a progress fill, entering at its left end and leaving past its right
// end once every 1.5 s. The host clips it to the fill and leaves it out under reduced motion.
import QtQuick
import Nimbral

Rectangle {
    id: band
    property real fillWidth: 0
    readonly property real phase: (clock.time % 1500) / 1500

    AnimationClock { id: clock }

    x: 1.5 * fillWidth * phase - 0.5 * fillWidth
    width: fillWidth / 2
    height: 6
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
        GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.25) }
        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
    }
}
