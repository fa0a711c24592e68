// The loaded sound with its waveform, trim and filter. Not built yet: an empty panel holds its place.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "SourcePanel"
}
