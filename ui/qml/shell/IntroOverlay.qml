// The start-up intro: backdrop, drifting dots, the glowing logo tile, title and subtitle. The controller's
// start-up timers fade it in and out; once intro-phase is false nothing of it is drawn.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: intro
    required property MainWindow app
    readonly property bool still: app.platform.reduceMotion
    readonly property real breathing: still ? 0.5 : (Math.sin(clock.time * 0.3 * Math.PI / 180) + 1) / 2

    opacity: app.introOverlay
    // Faded out, nothing of it is left for a screen reader, whatever the intro phase.
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut } }

    AnimationClock { id: clock; running: intro.app.introPhase && !intro.still }

    Item {
        id: phaseClip
        anchors.fill: parent
        visible: intro.app.introPhase
        clip: true

        Rectangle { anchors.fill: parent; color: "#16071D" }
        ImageView { anchors.fill: parent; image: intro.app.backgroundImage }

        Loader {
            objectName: "introOverlayContent"
            anchors.fill: parent
            active: intro.app.introPhase
            sourceComponent: IntroOverlayContent { app: intro.app }
        }

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 24
            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 100; Layout.preferredHeight: 100
                Item {
                    anchors.fill: parent
                    opacity: intro.app.introLogoOpacity
                    Behavior on opacity { NumberAnimation { duration: 700; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
                    RectangularGlow {
                        objectName: "introGlow"
                        // The blur of the tile's shadow: 8 px plus up to 12 px of breathing.
                        readonly property real blur: 8 + 12 * intro.breathing
                        anchors.fill: tile
                        glowRadius: blur / 2
                        cornerRadius: 40 + glowRadius
                        color: Qt.rgba(0x4F / 255, 0xD1 / 255, 0xC5 / 255, 0.5)
                    }
                    Rectangle {
                        id: tile
                        x: 10; y: 10; width: 80; height: 80
                        radius: 40
                        color: Qt.rgba(0x4F / 255, 0xD1 / 255, 0xC5 / 255, 0.03)
                    }
                    NimbralLogo {
                        property real side: intro.app.introLogoSize
                        Behavior on side { NumberAnimation { duration: 700; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
                        width: side; height: side
                        anchors.centerIn: parent
                    }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "NIMBRAL"
                font.family: "Inter"; font.pixelSize: 22; font.weight: 600; font.letterSpacing: 6
                color: "#AEC3BE"
                horizontalAlignment: Text.AlignHCenter
                opacity: intro.app.introTitleOpacity
                Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
                Accessible.name: text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "From song to soundscape"
                font.pixelSize: 12; font.weight: 300
                color: "#AEC3BE"
                horizontalAlignment: Text.AlignHCenter
                opacity: intro.app.introSubtitleOpacity
                Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }
                Accessible.name: text
            }
        }
    }
}
