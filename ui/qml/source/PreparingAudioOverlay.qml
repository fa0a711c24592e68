// The card shown while a sound is being prepared. Not built yet: an empty panel holds its place.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "PreparingAudioOverlay"
}
