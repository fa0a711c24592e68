// The one rule of the sliders' geometry: a value's share of its range, kept to 0..1 (NaN counts 0), and
// where a thumb centred on the fill's end stands. A value beyond the range draws at the nearer end; at
// either end the thumb reaches half its width past the track, so that its centre marks the value.
pragma Singleton
import QtQuick

QtObject {
    function share(value: real, minimum: real, maximum: real): real {
        const s = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0
        return s > 1 ? 1 : s > 0 ? s : 0
    }
    function thumbX(fillWidth: real, thumbWidth: real): real {
        return fillWidth - thumbWidth / 2
    }
}
