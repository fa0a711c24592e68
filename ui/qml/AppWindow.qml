import QtQuick
import QtQuick.Controls
import Nimbral

ApplicationWindow {
    id: root
    required property MainWindow app
    title: "Nimbral"
    width: 1400; height: 900
    minimumWidth: 1100; minimumHeight: 700
    visible: false
    color: "#0A1A1F"
}
