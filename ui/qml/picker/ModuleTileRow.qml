// A line of up to three module tiles, each a third of the row less the two 12 px gaps, kept at the
// left when the row holds fewer; 12 px stay free below them.
import QtQuick
import Nimbral

Item {
    id: tileRow
    required property MainWindow app
    property var row
    readonly property int count: row && row.count ? row.count : 0
    readonly property real tileWidth: (width - 24) / 3

    implicitHeight: 122

    ModuleTile {
        x: 0
        width: tileRow.tileWidth
        app: tileRow.app
        row: tileRow.row
        slot: 1
    }
    Loader {
        x: tileRow.tileWidth + 12
        active: tileRow.count > 1
        sourceComponent: ModuleTile {
            width: tileRow.tileWidth
            app: tileRow.app
            row: tileRow.row
            slot: 2
        }
    }
    Loader {
        x: 2 * tileRow.tileWidth + 24
        active: tileRow.count > 2
        sourceComponent: ModuleTile {
            width: tileRow.tileWidth
            app: tileRow.app
            row: tileRow.row
            slot: 3
        }
    }
}
