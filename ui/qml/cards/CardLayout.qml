// The one rule that sizes and places the cards of the Dreamscape grids, from the width W of the tab
// area: the cards get W less the grid's 4 px scroll bar and its 4 px gap (never less than 150), as many
// columns of at least 150 px with 10 px gaps as fit, at most 190 px per card; once the cards reach
// 190 px the spare width widens the gaps. Cards are 115 px tall in rows 125 px apart.
pragma Singleton
import QtQuick

QtObject {
    readonly property real cardHeight: 115
    readonly property real rowStep: 125

    function usableWidth(w: real): real { return Math.max(w - 8, 150) }
    function columns(w: real): int { return Math.max(1, Math.floor((usableWidth(w) + 10) / 160)) }
    function cardWidth(w: real): real {
        const n = columns(w)
        return Math.min((usableWidth(w) - (n - 1) * 10) / n, 190)
    }
    // The distance between the left edges of neighbouring columns; 0 with a single column.
    function columnStep(w: real): real {
        const n = columns(w)
        if (n < 2) return 0
        const card = cardWidth(w)
        return (usableWidth(w) - n * card) / (n - 1) + card
    }
    // The height of `cells` cards, the gap under the last row included.
    function contentHeight(cells: int, w: real): real { return Math.ceil(cells / columns(w)) * rowStep }
}
