// A speaker glyph that shows a volume: crossed out below 0.01, one sound arc below 0.4, two arcs from
// there on. Volumes are single-precision values, so the thresholds are too: exactly 0.01 is audible.
import QtQuick
import Nimbral

SvgIcon {
    property real volume: 1
    readonly property real quietBelow: Math.fround(0.01)
    readonly property real loudFrom: Math.fround(0.4)
    glyph: volume < quietBelow ? "speaker-muted" : volume < loudFrom ? "speaker-soft" : "speaker-loud"
}
