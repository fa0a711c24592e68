// The animation clock in milliseconds, driven by the animation driver while running; its consumers
// stand still when reduced motion is wanted.
import QtQuick
import Nimbral

QtObject {
    id: clock
    property real time: 0
    property bool running: true
    property NumberAnimation driver: NumberAnimation {
        target: clock
        property: "time"
        from: 0
        to: 86400000
        duration: 86400000
        running: clock.running
    }
}
