// A single-colour icon from the resources, tinted at run time.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: icon
    property string glyph: "circle"
    property url source: "qrc:/qt/qml/Nimbral/icons/" + glyph + ".svg"
    property color tint: "#F0F0F2"

    Image {
        id: picture
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(64, 64)
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: parent
        source: picture
        color: icon.tint
    }
}
