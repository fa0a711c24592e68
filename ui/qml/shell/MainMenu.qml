// A menu of the window's menu bar, as wide as its widest entry (the title and the shortcut's text side by
// side), and never narrower than the toolkit's 200 px.
import QtQuick
import QtQuick.Controls
import Nimbral

Menu {
    id: menu
    width: {
        let widest = 200
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry) widest = Math.max(widest, entry.implicitWidth)
        }
        return widest + menu.leftPadding + menu.rightPadding
    }
}
