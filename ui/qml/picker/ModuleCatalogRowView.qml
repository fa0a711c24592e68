// One line of the picker's catalogue: a category heading or a row of up to three module tiles, as the
// row says. A row the model cannot supply counts as an empty tile row.
import QtQuick
import Nimbral

Item {
    id: view
    required property MainWindow app
    required property int index
    // The row's fields by role name (isHeader, title, tile1Name, ...).
    required property var model

    implicitHeight: content.item ? content.item.implicitHeight : 0

    Loader {
        id: content
        width: view.width
        sourceComponent: view.model && view.model.isHeader ? heading : tiles
    }
    Component {
        id: heading
        ModuleCategoryHeader {
            width: view.width
            row: view.model
            index: view.index
        }
    }
    Component {
        id: tiles
        ModuleTileRow {
            width: view.width
            app: view.app
            row: view.model
        }
    }
}
