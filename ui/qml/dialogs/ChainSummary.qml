// The chain about to be saved, inside the Save Preset dialog: "CHAIN" with a pill of the module count
// and a pill of the duration, over a row of chips (the module's icon in its colour and its name) that
// scrolls sideways when it does not fit. The count is the preset's own module count, which can exceed
// the chips shown (bypassed modules have none). The pill's word is the plural for every count, one
// included ("1 modules"): it names the unit of the figure, not the figure.
import QtQuick
import QtQuick.Layouts
import Nimbral

Rectangle {
    id: summary
    property var chain
    property int moduleCount: 0
    property real duration: 0

    readonly property string countText: moduleCount + " modules"
    // Minutes with one decimal, halves rounded up: 2.25 reads 2.3 min, 59.99 reads 60.0 min. The
    // duration arrives as a single-precision number and is scaled in single precision, so 0.35 stays
    // a half.
    readonly property string durationText: {
        const tenths = Math.round(Math.fround(duration * 10))
        const whole = Math.floor(tenths / 10)
        return whole + "." + (tenths - 10 * whole) + " min"
    }

    width: 432; height: 78
    radius: Theme.cardRadius
    color: Theme.fieldSurface

    RowLayout {
        x: 12; y: 12
        width: parent.width - 24; height: 18
        spacing: 6
        Text {
            Layout.fillHeight: true
            text: "CHAIN"
            font.pixelSize: Theme.captionSize
            font.weight: 700
            font.letterSpacing: 1
            color: Theme.mutedText
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        SummaryPill { objectName: "moduleCountPill"; Layout.preferredWidth: 68; text: summary.countText }
        SummaryPill { objectName: "durationPill"; Layout.preferredWidth: 56; text: summary.durationText }
    }
    Flickable {
        id: chipRow
        objectName: "chainChips"
        x: 12; y: 40
        width: parent.width - 24; height: 26
        contentWidth: chips.implicitWidth
        contentHeight: 26
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            spacing: 4
            Repeater {
                model: summary.chain
                delegate: ChainSummaryRow {}
            }
        }
        // A vertical wheel turn scrolls the chips sideways.
        MouseArea {
            width: Math.max(parent.width, chips.implicitWidth); height: 26
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const delta = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x
                            : wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y
                            : (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y) / 120 * 40
                chipRow.contentX = Math.max(0, Math.min(chipRow.contentWidth - chipRow.width, chipRow.contentX - delta))
            }
        }
    }

    component SummaryPill: Rectangle {
        property alias text: label.text
        Layout.preferredHeight: 18
        radius: 9
        color: Theme.pressedSurface
        Text {
            id: label
            anchors.fill: parent
            font.pixelSize: Theme.captionSize
            font.weight: 700
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
