// The list of results. Not built yet: an empty panel holds its place.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "GenerationsPanel"
}
