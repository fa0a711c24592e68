// The list of finished generations: a header with the caption, the number of stored results and the
// Layer Mode toggle; while two or more results play together, the layers bar; below, a scrolling column
// with one card per result, the newest on top. Every card's action reaches the window with the card's
// current row index.
import QtQuick
import QtQuick.Layouts
import Nimbral

ColumnLayout {
    id: panel
    required property MainWindow app
    spacing: 12
    // The least height the panel is laid out in: its header, the layers bar while it shows, and a
    // strip of the list that keeps a result in view to scroll from. The window takes it into its
    // own minimum, so the source card's rows never squeeze the list away.
    readonly property real minimumHeight: 26 + spacing + (layersBar.active ? 44 + spacing : 0) + 120

    RowLayout {
        objectName: "generationsHeader"
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.preferredHeight: 26
        Layout.leftMargin: 4
        spacing: 4

        Text {
            Layout.fillHeight: true
            text: "GENERATIONS"
            font.pixelSize: Theme.labelSize
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            color: Theme.headingText
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "generationsCount"
            Layout.fillHeight: true
            text: "(" + panel.app.libraryEntryCount + ")"
            font.family: "Inter Tabular"
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            verticalAlignment: Text.AlignVCenter
        }
        Rectangle {
            id: toggle
            objectName: "layerModeToggle"
            readonly property bool on: panel.app.layersMode
            readonly property bool hovered: toggleArea.containsMouse
            // Label and icon colour; they change at once, the face's colours ease.
            readonly property color ink: on ? Theme.lightAccent : hovered ? Theme.primaryText : Theme.secondaryText
            Layout.preferredWidth: toggleContent.implicitWidth + 20
            Layout.preferredHeight: 26
            radius: 13
            border.width: 1
            color: on ? Qt.alpha(Theme.lightAccent, 0.15) : hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.color: on ? Qt.alpha(Theme.lightAccent, 0.55) : Qt.rgba(1, 1, 1, 0.14)
            Behavior on color {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
            Behavior on border.color {
                ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
            }
            Row {
                id: toggleContent
                anchors.centerIn: parent
                spacing: 5
                SvgIcon {
                    objectName: "layerModeIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    glyph: "layers"
                    tint: toggle.ink
                }
                Text {
                    objectName: "layerModeLabel"
                    height: 26
                    text: toggle.on ? "Layer Mode ON" : "Layer Mode OFF"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.ExtraBold
                    color: toggle.ink
                    verticalAlignment: Text.AlignVCenter
                }
            }
            ClickArea {
                id: toggleArea
                objectName: "layerModeArea"
                anchors.fill: parent
                onActivated: panel.app.invoke_toggle_layers_mode()
            }
            ShellTooltip {
                objectName: "layerModeTooltip"
                text: toggle.on ? "Layer Mode on \u2014 play adds to what's playing"
                                : "Layer Mode off \u2014 play replaces what's playing"
            }
        }
        Item { Layout.fillWidth: true }
    }

    Loader {
        id: layersBar
        objectName: "layersBar"
        active: panel.app.playingLayerCount > 1
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        sourceComponent: LayersBar { app: panel.app }
    }

    Item {
        objectName: "resultsArea"
        Layout.fillWidth: true
        Layout.fillHeight: true

        Flickable {
            id: list
            objectName: "resultsList"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, cards.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            readonly property real lastY: Math.max(0, contentHeight - height)
            function scrollTo(y: real) { contentY = Math.max(0, Math.min(y, lastY)) }
            // Removing cards near the end keeps the last one at the bottom instead of leaving a gap.
            onContentHeightChanged: if (contentY > lastY) contentY = lastY
            // The wheel scrolls a fixed step per notch (the desktop's lines of 20 px), a touchpad by
            // its own pixels, at once and without a flick. A turn the list cannot follow (it shows its
            // end in that direction) goes on to the column behind it.
            MouseArea {
                objectName: "resultsWheelArea"
                width: list.width
                height: list.contentHeight
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const before = list.contentY
                    if (wheel.pixelDelta.y !== 0)
                        list.scrollTo(list.contentY - wheel.pixelDelta.y)
                    else
                        list.scrollTo(list.contentY - wheel.angleDelta.y / 120 * Qt.styleHints.wheelScrollLines * 20)
                    wheel.accepted = list.contentY !== before
                }

                Column {
                    id: cards
                    width: list.width
                    spacing: 12
                    Repeater {
                        objectName: "resultCards"
                        model: panel.app.results
                        delegate: ResultCard {
                            app: panel.app
                            width: cards.width
                            height: implicitHeight
                            inView: y + height + shadowReach > list.contentY
                                    && y - shadowReach < list.contentY + list.height
                            onRemove: (index) => panel.app.invoke_remove_result(index)
                            onExportResult: (index) => panel.app.invoke_export_result(index)
                            onToggleLoop: (index) => panel.app.invoke_toggle_result_loop(index)
                            onPlay: (index) => panel.app.invoke_play_result(index)
                            onSeek: (index, position) => panel.app.invoke_seek_result(index, position)
                            onPause: (index) => panel.app.invoke_pause_result(index)
                            onUseRecipe: (index) => panel.app.invoke_use_result_recipe(index)
                            onSetVolume: (index, volume) => panel.app.invoke_set_result_volume(index, volume)
                        }
                    }
                }
            }
        }
    }
}
