// The chain's module cards under their stage headings, between the Custom page's seed header and its
// Add Module row. Not built yet: an empty item holds its place.
import QtQuick
import Nimbral

Item {
    required property MainWindow app
}
