// The master-volume slider that drops down under the header's volume button. A click anywhere else in
// the content area closes it; every slider click and drag step reports the volume.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: popover
    required property MainWindow app
    readonly property real volume: app.masterVolume
    // The volume is a single-precision value: compare it with single-precision thresholds, so that a
    // volume of exactly 0.01 counts as audible.
    readonly property real quietBelow: Math.fround(0.01)
    readonly property real loudFrom: Math.fround(0.4)

    function setFromPointer(pointerX, sliderWidth) {
        let v = sliderWidth > 0 ? pointerX / sliderWidth : 0
        v = Math.max(0, Math.min(1, v))
        if (v !== popover.app.masterVolume) popover.app.masterVolume = v
        popover.app.invoke_master_volume_changed(popover.app.masterVolume)
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        MouseArea {
            objectName: "volumeBackdrop"
            anchors.fill: parent
            onClicked: popover.app.volumePopoverOpen = false
        }
    }
    DropShadow {
        anchors.fill: panel
        source: panel
        verticalOffset: 4
        radius: 12
        samples: 25
        color: "#4C000000"
    }
    Rectangle {
        id: panel
        objectName: "volumePanel"
        x: popover.width - 240; y: 52
        width: 220; height: 48
        radius: 10
        color: "#224450"
        border.width: 1
        border.color: Qt.rgba(0x2D / 255, 0x4A / 255, 0x52 / 255, 0.5)
        // Clicks on the panel outside the slider fall through to nothing: the panel swallows them.
        MouseArea { anchors.fill: parent; onClicked: popover.app.volumePopoverOpen = false }

        RowLayout {
            x: 20; y: 12
            width: 220 - 40; height: 24
            spacing: 12
            Item {
                Layout.preferredWidth: 14; Layout.fillHeight: true
                SvgIcon {
                    objectName: "volumePopoverIcon"
                    y: 5; width: 14; height: 14
                    glyph: popover.volume < popover.quietBelow ? "speaker-muted" : popover.volume < popover.loudFrom ? "speaker-soft" : "speaker-loud"
                    tint: "#E4E0D4"
                }
            }
            Item {
                id: slider
                objectName: "volumeSlider"
                Layout.fillWidth: true; Layout.fillHeight: true
                Rectangle { y: 10; width: slider.width; height: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.12) }
                Rectangle {
                    y: 10; height: 4; radius: 2
                    width: popover.volume * slider.width
                    color: Qt.rgba(0xE4 / 255, 0xE0 / 255, 0xD4 / 255, 0.45)
                }
                DropShadow {
                    anchors.fill: knob
                    source: knob
                    radius: 3
                    samples: 7
                    color: "#4C000000"
                }
                Rectangle {
                    id: knob
                    x: popover.volume * slider.width - 8; y: 6
                    width: 16; height: 12
                    radius: 6
                    color: "#E4E0D4"
                    SheenBorder { anchors.fill: parent; radius: 6 }
                }
                MouseArea {
                    id: drag
                    objectName: "volumeSliderArea"
                    anchors.fill: parent
                    cursorShape: popover.app.platform.uiReady ? Qt.ArrowCursor
                               : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    onClicked: (mouse) => popover.setFromPointer(mouse.x, slider.width)
                    onPositionChanged: (mouse) => { if (pressed) popover.setFromPointer(mouse.x, slider.width) }
                }
            }
            Text {
                objectName: "volumeValueText"
                Layout.preferredWidth: 28; Layout.fillHeight: true
                text: Math.round(popover.volume * 100) + "%"
                font.pixelSize: 11
                color: "#AEC3BE"
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
        }
    }
}
