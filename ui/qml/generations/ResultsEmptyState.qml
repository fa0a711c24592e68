// What the results column shows before the first result. Not built yet: an empty panel holds its place.
import QtQuick
import Nimbral

ScreenPlaceholder {
    required property MainWindow app
    screenName: "ResultsEmptyState"
}
