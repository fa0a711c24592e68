// A one-line text that shows what it is given literally (file, preset, result and module names, chain
// codes): plain text, elided at the right when it does not fit, readable by assistive tools.
import QtQuick
import Nimbral

Text {
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    color: Theme.primaryText
    font.pixelSize: Theme.bodySize
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
