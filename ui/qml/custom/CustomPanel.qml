// The Custom page. Not built yet: an empty panel holds its place in the mode column.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "CustomPanel"
}
