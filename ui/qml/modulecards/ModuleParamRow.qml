// One parameter of an expanded card: its label, a readout at the right, and the one editor its kind
// calls for: an ON/OFF toggle, a row of segments (one to six options), a choice button (more options), a
// seed field ("phase_seed"), a slider (a number with a range) or the value again on its own line (a
// number without a range). Every editor reports the row's index and a value through the card; what the
// row shows always comes back from the controller's rewritten row.
import QtQuick
import Nimbral

Column {
    id: paramRow

    // The parameter's paramRow.
    required property int index
    required property string key
    required property string label
    required property real value
    required property real min
    required property real max
    required property bool isToggle
    required property int optionCount
    required property string optionLabel
    required property string option0
    required property string option1
    required property string option2
    required property string option3
    required property string option4
    required property string option5
    required property string option6
    required property string option7
    required property string option8
    required property string option9
    required property string option10
    required property string option11
    required property string option12
    required property string option13
    required property string option14
    required property string option15
    required property bool hasRightValue
    required property string valueText
    required property string rightValueText

    property Item card: null

    readonly property bool isSeed: key === "phase_seed"
    readonly property bool isNumber: !isToggle && optionCount === 0
    readonly property bool hasRange: max > min

    // The label of option k (0 to 15).
    function optionAt(k: int): string {
        return [option0, option1, option2, option3, option4, option5, option6, option7, option8, option9,
                option10, option11, option12, option13, option14, option15][k] ?? ""
    }
    // The option the value stands on: value - min, halves away from zero.
    readonly property int selectedIndex: {
        const offset = value - min
        return offset < 0 ? -Math.round(-offset) : Math.round(offset)
    }

    function send(value: real) { if (card) card.setParam(index, value) }

    objectName: "paramRow" + index
    spacing: 4

    Item {
        id: header
        width: paramRow.width
        height: Math.max(labelText.implicitHeight, trailing.height)

        Text {
            id: labelText
            height: parent.height
            width: Math.min(implicitWidth, Math.max(0, parent.width - trailing.width - 8))
            text: paramRow.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.labelSize
            color: Theme.secondaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            id: trailing
            x: parent.width - width
            y: (parent.height - height) / 2
            spacing: 0

            Loader {
                objectName: "toggleSlot"
                active: paramRow.isToggle
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: ParamToggle { row: paramRow }
            }
            Loader {
                objectName: "optionLabelSlot"
                active: paramRow.optionCount > 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Text {
                    text: paramRow.optionLabel
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.labelSize
                    font.weight: 500
                    color: Theme.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Loader {
                objectName: "valueReadoutSlot"
                active: paramRow.isNumber && !paramRow.isSeed
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: paramRow.hasRightValue ? "L" : ""
                        font.pixelSize: Theme.captionSize
                        color: Theme.mutedText
                    }
                    Text {
                        objectName: "valueText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: paramRow.valueText
                        textFormat: Text.PlainText
                        font.family: "Inter Tabular"
                        font.pixelSize: Theme.labelSize
                        color: Theme.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        active: paramRow.hasRightValue
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Text {
                            objectName: "rightValueText"
                            text: "R " + paramRow.rightValueText
                            textFormat: Text.PlainText
                            font.family: "Inter Tabular"
                            font.pixelSize: Theme.captionSize
                            color: Qt.alpha(Theme.primaryText, 0.55)
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "seedFieldSlot"
        active: paramRow.isSeed
        visible: active
        width: paramRow.width
        sourceComponent: ParamSeedField { row: paramRow }
    }
    Loader {
        objectName: "segmentRowSlot"
        active: paramRow.optionCount >= 1 && paramRow.optionCount <= 6
        visible: active
        width: paramRow.width
        sourceComponent: ParamSegmentRow { row: paramRow }
    }
    Loader {
        objectName: "choiceButtonSlot"
        active: paramRow.optionCount > 6
        visible: active
        width: paramRow.width
        sourceComponent: ParamChoiceButton { row: paramRow }
    }
    Loader {
        objectName: "fixedValueSlot"
        active: paramRow.isNumber && !paramRow.hasRange
        visible: active
        width: paramRow.width
        sourceComponent: Text {
            text: paramRow.valueText
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Theme.mutedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        objectName: "sliderSlot"
        active: paramRow.isNumber && paramRow.hasRange && !paramRow.isSeed
        visible: active
        width: paramRow.width
        sourceComponent: ModuleParamSlider { row: paramRow; platform: paramRow.card ? paramRow.card.platform : null }
    }
}
