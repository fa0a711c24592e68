// The three-ring logo with its two gradients.
import QtQuick

Image {
    source: "qrc:/qt/qml/Nimbral/icons/logo.svg"
    sourceSize: Qt.size(160, 160)
    smooth: true
}
