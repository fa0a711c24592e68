// The trim row of the source panel: the crop mark, the selected range and its length, a hint of what
// to do or of what happens with the selection, and Reset, which gives the whole sample back. The
// selection itself is dragged with the handles on the waveform above.
import QtQuick
import QtQuick.Layouts
import Nimbral

Item {
    id: editor
    required property MainWindow app

    implicitHeight: 44
    opacity: app.generating ? 0.5 : 1

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            Layout.preferredWidth: 12; Layout.minimumWidth: 12; Layout.fillHeight: true
            SvgIcon { y: 16; width: 12; height: 12; glyph: "crop"; tint: Theme.amber }
        }
        Text {
            objectName: "trimRangeText"
            Layout.fillHeight: true
            text: editor.app.selectionRangeText
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Theme.primaryText
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        Text {
            objectName: "trimLengthText"
            Layout.fillHeight: true
            text: editor.app.selectionLengthText
            textFormat: Text.PlainText
            font.pixelSize: Theme.labelSize
            color: Qt.alpha(Theme.primaryText, 0.75)
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        EditorHint {
            objectName: "trimHint"
            Layout.fillWidth: true; Layout.fillHeight: true
            idleText: "Drag the handles to select a part of the sample"
            activeText: "Nimbral weaves moments from your selection \u2014 each generation picks different ones"
            active: !editor.app.selectionEmpty
        }
        Item {
            Layout.preferredWidth: 52; Layout.minimumWidth: 52; Layout.fillHeight: true
            AmberResetButton {
                objectName: "trimReset"
                y: 11
                shown: !editor.app.selectionEmpty
                interactive: !editor.app.generating
                onActivated: editor.app.invoke_reset_selection()
            }
        }
    }
}
