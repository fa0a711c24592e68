// The Duration row of the Custom page: a clock, "Duration", the slider over 1 to 30 minutes and the value
// to a tenth ("5.0 min"). The slider writes the window's Custom duration directly; a render started then
// takes the minutes the text shows.
import QtQuick
import Nimbral

Rectangle {
    id: row
    required property MainWindow app

    // "<minutes>.<tenth> min", rounded to the nearest tenth, halves up; nothing below zero is shown. The
    // duration is a single-precision number and is scaled in single precision, as the render's minutes
    // are taken from it, so 1.05 stays a half and reads 1.1 min.
    function durationText(minutes: real): string {
        const tenths = Math.round(Math.fround((minutes > 0 ? minutes : 0) * 10))
        return Math.floor(tenths / 10) + "." + (tenths % 10) + " min"
    }

    height: 56
    radius: Theme.panelRadius
    color: Qt.alpha(Theme.raisedSurface, 0.6)
    border.width: 1
    border.color: Qt.alpha(Theme.line, 0.3)

    SvgIcon {
        x: 14; y: 21
        width: 14; height: 14
        glyph: "clock"
        tint: Theme.headingText
    }
    Text {
        id: label
        x: 14 + 14 + 8
        height: 56
        text: "Duration"
        font.pixelSize: Theme.labelSize
        font.weight: 600
        color: Theme.secondaryText
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ParameterSlider {
        objectName: "durationSlider"
        x: label.x + label.width + 8
        y: 17
        width: Math.max(0, valueText.x - 8 - x)
        minimum: 1
        maximum: 30
        value: row.app.customDuration
        platform: row.app.platform
        onMoved: (minutes) => row.app.customDuration = minutes
    }
    Text {
        id: valueText
        objectName: "durationValue"
        x: row.width - 14 - width
        width: 60
        height: 56
        text: row.durationText(row.app.customDuration)
        font.family: "Inter Tabular"
        font.pixelSize: Theme.bodySize
        font.weight: 600
        color: Theme.primaryText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
