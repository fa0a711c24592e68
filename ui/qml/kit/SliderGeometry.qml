// The one rule of the sliders' geometry: a value's share of its range, kept to 0..1 (NaN counts 0), and
// where a thumb centred on the fill's end stands, held inside the track at its two ends so that it never
// reaches over what stands beside the slider, whatever value it is given.
pragma Singleton
import QtQuick

QtObject {
    function share(value: real, minimum: real, maximum: real): real {
        const s = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0
        return s > 1 ? 1 : s > 0 ? s : 0
    }
    function thumbX(fillWidth: real, trackWidth: real, thumbWidth: real): real {
        return Math.max(0, Math.min(trackWidth - thumbWidth, fillWidth - thumbWidth / 2))
    }
}
