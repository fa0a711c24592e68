// How the Dreamscape parameter rows put their values into words. The values stay continuous; only these
// texts round them, to the nearest whole number with halves away from zero.
pragma Singleton
import QtQuick

QtObject {
    function roundAway(value: real): real {
        return value < 0 ? -Math.floor(-value + 0.5) : Math.floor(value + 0.5)
    }
    // "35"
    function whole(value: real): string { return String(roundAway(value) + 0) }
    // "+25", "0", "-40": the plus follows the unrounded value, so 0.3 reads "+0".
    function signed(value: real): string { return (value > 0 ? "+" : "") + whole(value) }
    // "30 x", or "30" without a unit.
    function withUnit(value: real, unit: string): string { return whole(value) + (unit !== "" ? " " + unit : "") }
    // "3.0 min", "12.5 min": one decimal, always shown. The value is a single-precision number and is
    // scaled in single precision, as the render's minutes are taken from it, so 1.05 stays a half and
    // reads 1.1 min.
    function minutes(value: real): string {
        const tenths = roundAway(Math.fround(Math.abs(value) * 10))
        return (value < 0 ? "-" : "") + Math.floor(tenths / 10) + "." + (tenths % 10) + " min"
    }
    function variationWord(chaos: real): string {
        return chaos < 30 ? "Subtle" : chaos < 70 ? "Expressive" : "Wild"
    }
    function brightnessWord(brightness: real): string {
        return brightness < -30 ? "Dark" : brightness <= 30 ? "Neutral" : "Bright"
    }
}
