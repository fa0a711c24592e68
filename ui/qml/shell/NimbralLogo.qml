// The three-ring logo with its two gradients.
import QtQuick
import Nimbral

Image {
    source: "qrc:/qt/qml/Nimbral/icons/logo.svg"
    sourceSize: Qt.size(160, 160)
    smooth: true
}
