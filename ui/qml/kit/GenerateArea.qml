// The Generate area at the foot of the Dreamscape and Custom pages: one rounded pill, inset 16 px on
// either side and 8 px from the top, that starts a generation while idle and cancels the running one
// while busy. Idle it carries the "Generate" face over a violet glow; busy it grows from 52 to 80 px
// (the area from 68 to 96 px, as its implicit height), darkens, and carries the progress face and the
// breathing ring (the still outline under reduced motion). Both faces come and go with `generating`.
//
// `canGenerate` false (the Custom page without a usable chain) fades the idle pill to half opacity, shows
// the plain cursor, drops the hover highlight and makes a click do nothing; a busy pill always cancels.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: area
    property bool generating: false
    property real progress: 0
    property string stage: ""
    // The window's generating pulse, which flips every 1.2 s while a generation runs.
    property bool pulse: false
    property bool canGenerate: true
    // The window's platform flags (reduced motion).
    property Platform platform: null

    signal generateClicked()
    signal cancelClicked()

    readonly property bool still: platform ? platform.reduceMotion : false
    readonly property bool highlighted: touch.containsMouse && canGenerate && !generating
    readonly property real pillWidth: width - 32
    property real pillHeight: generating ? 80 : 52
    Behavior on pillHeight {
        NumberAnimation { duration: Theme.growDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut }
    }

    implicitHeight: pillHeight + 16

    Item {
        id: pill
        objectName: "generatePill"
        x: 16; y: 8
        width: area.pillWidth; height: area.pillHeight
        opacity: !area.canGenerate && !area.generating ? 0.5 : touch.pressed ? 0.9 : 1.0
        Behavior on opacity {
            NumberAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }

        RectangularGlow {
            anchors.fill: parent
            glowRadius: 7
            cornerRadius: Theme.pillRadius + glowRadius
            color: area.generating ? Qt.alpha(Theme.violet, 0) : Qt.alpha(Theme.violet, 0.4)
            Behavior on color {
                ColorAnimation { duration: Theme.fadeDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
        }
        // The base switches its gradient at once; the layer above eases into it.
        Rectangle {
            anchors.fill: parent
            radius: Theme.pillRadius
            gradient: AccentGradient { bright: area.highlighted }

            Rectangle {
                anchors.fill: parent
                radius: Theme.pillRadius
                gradient: AccentGradient { bright: area.highlighted; easing: true }

                Rectangle {
                    objectName: "busyVeil"
                    anchors.fill: parent
                    radius: Theme.pillRadius
                    color: Qt.rgba(0, 0, 0, area.generating ? 0.14 : 0)
                    Behavior on color {
                        ColorAnimation { duration: Theme.fadeDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
                    }
                }
                SheenBorder { anchors.fill: parent; radius: Theme.pillRadius }
            }
            Loader {
                objectName: "pulseRing"
                anchors.fill: parent
                active: area.generating && !area.still
                sourceComponent: GeneratePulseRing { pulse: area.pulse }
            }
            Loader {
                objectName: "stillOutline"
                anchors.fill: parent
                active: area.generating && area.still
                sourceComponent: GenerateBarPart {}
            }
            MouseArea {
                id: touch
                objectName: "generatePillArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: area.canGenerate || area.generating ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: {
                    if (area.generating) area.cancelClicked()
                    else if (area.canGenerate) area.generateClicked()
                }
            }
            Loader {
                objectName: "generateFace"
                anchors.fill: parent
                active: !area.generating
                sourceComponent: GenerateButton {}
            }
            Loader {
                objectName: "progressFace"
                anchors.fill: parent
                active: area.generating
                sourceComponent: GenerateProgressButton {
                    progress: area.progress
                    stage: area.stage
                    platform: area.platform
                }
            }
        }
    }
}
