// A pointer area that acts on a click only: a left press and a release inside it. Releasing outside after
// a press does nothing. While `actionable` is false it still shows hover and press (for a muted look) but
// keeps the plain cursor and does not act.
import QtQuick
import Nimbral

MouseArea {
    id: area
    property bool actionable: true
    signal activated()

    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    cursorShape: actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
    onClicked: if (actionable) area.activated()
}
