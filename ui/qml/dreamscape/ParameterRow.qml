// One row of the PARAMETERS card: a teal icon, the setting's name, its value as text and, for Variation
// and Brightness, a one-word badge, over the row's slider. The slider reports every move while pressed
// and the click at release through `moved`; the host stores the value, which moves the slider back.
// A locked row ignores the pointer; its texts and slider still follow the value.
import QtQuick
import QtQuick.Layouts
import Nimbral

Item {
    id: row
    property string label
    property string glyph
    property real value: 0
    property real minimum: 0
    property real maximum: 100
    property string valueText
    // The badge's word; no badge while empty.
    property string valueWord
    property bool locked: false
    property Platform platform: null

    signal moved(real value)

    height: 56
    // A locked row fades back while the chain preset decides its value.
    opacity: locked ? 0.4 : 1
    Behavior on opacity { NumberAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }

    RowLayout {
        width: row.width
        height: 26
        spacing: 6

        // At the header line's top edge, above the centre of the label beside it.
        SvgIcon {
            objectName: "rowIcon"
            Layout.leftMargin: 4
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 14; Layout.preferredHeight: 14
            glyph: row.glyph
            tint: Theme.accent
            Accessible.role: Accessible.Graphic
        }
        Text {
            objectName: "rowLabel"
            Layout.fillHeight: true
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            font.weight: 700
            color: Theme.primaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "rowValue"
            Layout.fillHeight: true
            Layout.rightMargin: row.valueWord === "" ? 4 : 0
            text: row.valueText
            font.family: "Inter Tabular"
            font.pixelSize: Theme.bodySize
            font.weight: 600
            color: Theme.primaryText
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            objectName: "rowBadge"
            active: row.valueWord !== ""
            visible: active
            Layout.rightMargin: 4
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.preferredHeight: 18
            sourceComponent: ParameterValueBadge { text: row.valueWord }
        }
    }
    ParameterSlider {
        objectName: "rowSlider"
        y: 34
        width: row.width
        value: row.value
        minimum: row.minimum
        maximum: row.maximum
        locked: row.locked
        platform: row.platform
        onMoved: (v) => row.moved(v)
    }
}
