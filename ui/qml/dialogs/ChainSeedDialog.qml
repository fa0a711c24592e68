// The chain seed dialog. Not built yet: a dimmed layer with an empty panel holds its place.
import QtQuick
import Nimbral

DialogPlaceholder {
    required property MainWindow app
    screenName: "ChainSeedDialog"
}
