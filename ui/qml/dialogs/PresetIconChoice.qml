// One cell of the Save Preset dialog's icon picker: a 40-px rounded square with the icon of its id,
// light with a dark glyph while chosen, dark with a light glyph otherwise (lighter under the pointer).
// A click chooses it.
import QtQuick
import Nimbral

Rectangle {
    id: cell
    property string iconId
    property bool chosen: false

    signal chose(string iconId)

    width: 40; height: 40
    Accessible.role: Accessible.Button
    Accessible.name: iconId
    radius: Theme.panelRadius
    border.width: 1
    color: chosen ? Theme.lightAccent : touch.containsMouse ? Qt.lighter(Theme.fieldSurface, 1.3) : Theme.fieldSurface
    border.color: chosen ? Theme.lightAccent : Qt.rgba(1, 1, 1, 0.1)
    Behavior on color {
        ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
    }
    Behavior on border.color {
        ColorAnimation { duration: Theme.pressDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut }
    }

    SvgIcon {
        x: 11; y: 11
        width: 18; height: 18
        source: CustomIcons.customPresetIconFor(cell.iconId)
        tint: cell.chosen ? Theme.deepSurface : Theme.secondaryText
        Accessible.role: Accessible.Graphic
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: cell.chose(cell.iconId)
    }
}
