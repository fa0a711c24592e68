// The picker's search band: a magnifier, the text field and, while there is text, a clear button. Every
// edit lands in the window's search text and asks the window to filter the catalogue; the clear button
// empties the text and asks again. The field keeps its keys: nothing typed in it reaches the window.
import QtQuick
import Nimbral

Rectangle {
    id: band
    required property MainWindow app
    readonly property bool hasText: app.moduleSearchText !== ""

    color: Theme.raisedSurface

    // Both icon cells start at the band's 8 px top padding and are as tall as the band, so their icons
    // sit a little below the text's centre line.
    SvgIcon {
        x: 22; y: 8 + 17
        width: 14; height: 14
        glyph: "magnifier"
        tint: Theme.mutedText
    }
    TextEntry {
        id: field
        objectName: "moduleSearchInput"
        x: 48; y: 8
        width: band.width - 48 - 20 - (band.hasText ? 38 : 0)
        height: 32
        font.pixelSize: 14
        placeholderText: "Search modules..."
        placeholderColor: Theme.mutedText
        text: band.app.moduleSearchText
        onTextEdited: {
            band.app.moduleSearchText = text
            band.app.invoke_module_search_edited()
        }
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText
    }
    Item {
        objectName: "moduleSearchClear"
        visible: band.hasText
        x: band.width - 20 - 28; y: 8
        width: 28; height: 48
        SvgIcon {
            x: 8; y: 18
            width: 12; height: 12
            glyph: "thin-cross"
            tint: clearArea.containsMouse ? Theme.secondaryText : Theme.mutedText
        }
        ClickArea {
            id: clearArea
            anchors.fill: parent
            enabled: band.hasText
            onActivated: {
                band.app.moduleSearchText = ""
                band.app.invoke_module_search_edited()
            }
        }
    }
}
