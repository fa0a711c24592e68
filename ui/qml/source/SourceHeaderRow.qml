// The source panel's header: the sound glyph, the file name and the four buttons: filter, trim, replace
// and remove, each with its tooltip. The toggles only ask the window; the window flips the flags they
// show.
import QtQuick
import Nimbral

Item {
    id: header
    required property MainWindow app
    readonly property bool generating: app.generating
    readonly property bool filterOn: app.filterEnabled
    readonly property bool trimOn: app.selectionEnabled

    implicitHeight: 32

    // The face of a toggle: amber while on, else amber under the pointer (and under a press).
    function toggleFace(on: bool, button: Item): color {
        if (on) return Qt.alpha(Theme.amber, 0.18)
        if (button.pressed) return Qt.alpha(Theme.amber, 0.2)
        if (button.hovered && !generating) return Qt.alpha(Theme.amber, 0.12)
        return "transparent"
    }

    SvgIcon {
        y: 8; width: 16; height: 16
        glyph: "sound-bars"
        tint: header.trimOn ? Theme.primaryText : Theme.secondaryText
        Behavior on tint {
            ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
        }
    }
    PlainLabel {
        objectName: "sourceFileName"
        x: 28; y: (32 - height) / 2
        width: Math.max(0, header.width - 166)
        text: header.app.inputFileName
        font.pixelSize: Theme.textSize
        font.weight: 700
    }
    SourceHeaderButton {
        id: filterToggle
        objectName: "filterToggle"
        x: header.width - 130; y: 2
        generating: header.generating
        touchable: !header.generating
        glyph: "slider-rings"
        tint: header.filterOn ? Theme.amber : Theme.primaryText
        faceColor: header.toggleFace(header.filterOn, filterToggle)
        faceDuration: Theme.pressDuration
        tooltip: header.filterOn ? "Turn filter off \u2014 the sample will be used as is"
                                 : "Filter sample \u2014 cut the lows or the highs before processing"
        onActivated: header.app.invoke_toggle_filter()
    }
    SourceHeaderButton {
        id: trimToggle
        objectName: "trimToggle"
        x: header.width - 96; y: 2
        generating: header.generating
        touchable: !header.generating
        glyph: "crop"
        tint: header.trimOn ? Theme.amber : Theme.primaryText
        faceColor: header.toggleFace(header.trimOn, trimToggle)
        faceDuration: Theme.pressDuration
        tooltip: header.trimOn ? "Turn trim off \u2014 the full sample will be used"
                               : "Trim sample \u2014 only the selected part is processed"
        onActivated: header.app.invoke_toggle_selection()
    }
    SourceHeaderButton {
        id: replaceButton
        objectName: "replaceAudioButton"
        x: header.width - 62; y: 2
        generating: header.generating
        glyph: "cycle"
        iconSize: 18
        faceRadius: 6
        faceColor: header.generating ? "transparent"
                 : replaceButton.pressed ? Qt.rgba(1, 1, 1, 0.1)
                 : replaceButton.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        tooltip: "Replace audio file"
        onActivated: header.app.invoke_open_audio_file()
    }
    SourceHeaderButton {
        id: removeButton
        objectName: "removeAudioButton"
        x: header.width - 28; y: 2
        generating: header.generating
        glyph: "cross"
        iconSize: 14
        tint: removeButton.hovered && !header.generating && !header.trimOn ? Theme.danger : Theme.primaryText
        tintDuration: Theme.pressDuration
        tooltip: "Remove audio file"
        onActivated: header.app.invoke_clear_input()
    }
}
