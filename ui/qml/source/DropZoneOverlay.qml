// The drop zone shown while no sound is loaded. Not built yet: an empty panel holds its place.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "DropZoneOverlay"
}
