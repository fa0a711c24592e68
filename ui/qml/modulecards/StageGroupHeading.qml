// The title line above the first card of each run of one stage: the stage's word between two thin lines,
// all in the stage's colour.
import QtQuick
import Nimbral

Item {
    id: heading
    property Item card: null

    readonly property int stage: card ? card.stage : 0
    readonly property color color: card ? card.stageColor : "transparent"
    readonly property string title: stage === -1 ? "SOURCE"
                                  : stage === 0 ? "SHAPE"
                                  : stage === 1 ? "COLOR"
                                  : stage === 2 ? "SPATIAL"
                                  : stage === 3 ? "MASTER" : ""

    height: 28

    Rectangle {
        x: 4; y: 13
        width: Math.max(0, titleText.x - 10 - x); height: 1
        color: Qt.alpha(heading.color, 0.4)
    }
    Text {
        id: titleText
        objectName: "stageTitle"
        x: (heading.width - width) / 2
        height: 28
        text: heading.title
        font.pixelSize: Theme.labelSize
        font.weight: 700
        color: Qt.alpha(heading.color, 0.7)
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        x: titleText.x + titleText.width + 10; y: 13
        width: Math.max(0, heading.width - 4 - x); height: 1
        color: Qt.alpha(heading.color, 0.4)
    }
}
