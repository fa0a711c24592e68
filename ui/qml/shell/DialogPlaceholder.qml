// The place of a dialog that is not built yet: a dimmed layer with an empty centred panel.
import QtQuick
import Nimbral

Rectangle {
    id: dialog
    property string screenName
    property real reveal: 0
    color: Qt.rgba(0, 0, 0, 0.45 * Math.min(1, Math.max(0, reveal)))
    activeFocusOnTab: true
    Accessible.name: screenName

    ScreenPlaceholder {
        screenName: dialog.screenName
        reveal: dialog.reveal
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 64)
        height: Math.min(420, parent.height - 64)
        color: "#16232A"
    }
}
