// The module card's rounded frame. An active module fills it with a diagonal wash from its stage colour
// into the dark card body and draws the 1-px border in its stage colour fading towards the bottom-right;
// a bypassed module gets a flat dark fill and a faint border.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: frame
    property real radius: 10
    property bool bypassed: false
    property color stageColor: "transparent"

    // The 135-degree gradient line (top-left to bottom-right) through the centre, long enough that its
    // ends touch the far corners.
    readonly property real reach: (width + height) * Math.SQRT1_2 / 2
    readonly property point start: Qt.point(width / 2 - reach * Math.SQRT1_2, height / 2 - reach * Math.SQRT1_2)
    readonly property point end: Qt.point(width / 2 + reach * Math.SQRT1_2, height / 2 + reach * Math.SQRT1_2)

    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        visible: frame.bypassed
        color: Qt.alpha(Theme.deepSurface, 0.5)
        border.width: 1
        border.color: Qt.alpha(Theme.line, 0.2)
    }

    Loader {
        anchors.fill: parent
        active: !frame.bypassed
        sourceComponent: Item {
            Rectangle {
                id: fillMask
                anchors.fill: parent
                radius: frame.radius
                visible: false
            }
            Rectangle {
                id: ringMask
                anchors.fill: parent
                radius: frame.radius
                color: "transparent"
                border.width: 1
                border.color: "white"
                visible: false
            }
            LinearGradient {
                anchors.fill: parent
                source: fillMask
                start: frame.start
                end: frame.end
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.alpha(frame.stageColor, 0.12) }
                    GradientStop { position: 0.5; color: Qt.alpha(Theme.raisedSurface, 0.85) }
                    GradientStop { position: 1; color: Qt.alpha(Theme.deepSurface, 0.6) }
                }
            }
            LinearGradient {
                anchors.fill: parent
                source: ringMask
                start: frame.start
                end: frame.end
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.alpha(frame.stageColor, 0.5) }
                    GradientStop { position: 1; color: Qt.alpha(frame.stageColor, 0.1) }
                }
            }
        }
    }
}
