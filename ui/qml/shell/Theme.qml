// The colours, radii, font sizes and durations that recur across the screens, named for their role.
// A colour at another alpha is Qt.alpha(Theme.accent, 0.5) (the alpha is replaced); a value used by one part only stays with
// that part.
pragma Singleton
import QtQuick

QtObject {
    // Text and glyphs.
    readonly property color primaryText: "#F0F0F2"
    readonly property color secondaryText: "#AEC3BE"
    readonly property color mutedText: "#90A39F"
    readonly property color headingText: "#A9C0BB"
    // Light ink of sliders, thumbs, knobs, the current choice and light pills.
    readonly property color lightAccent: "#E4E0D4"
    // Teal: focus, generation outline, row icons.
    readonly property color accent: "#4FD1C5"
    // Violet: the Generate pill's glow and violet highlights.
    readonly property color violet: "#8B5CF6"
    // Amber: trim and filter.
    readonly property color amber: "#EBB34B"
    readonly property color danger: "#F87171"

    // Surfaces and lines.
    readonly property color deepSurface: "#0A1A1F"     // also the dark text on light pills
    readonly property color raisedSurface: "#12292F"   // module card body, hovered rows
    readonly property color pressedSurface: "#1A3640"  // pressed or hovered buttons
    readonly property color cardSurface: "#1A1B2E"     // translucent cards (alpha 0.55)
    readonly property color line: "#2D4A52"            // borders and dividers
    readonly property color dialogSurface: "#171418"
    readonly property color dialogSurfaceTop: "#232025"
    readonly property color fieldSurface: "#272429"

    // Corner radii.
    readonly property real pillRadius: 22
    readonly property real dialogRadius: 20
    readonly property real cardRadius: 16
    readonly property real panelRadius: 10
    readonly property real buttonRadius: 8
    readonly property real chipRadius: 6
    readonly property real trackRadius: 3

    // Font sizes in pixels.
    readonly property int captionSize: 10
    readonly property int labelSize: 11
    readonly property int bodySize: 12
    readonly property int textSize: 13
    readonly property int pillLabelSize: 17

    // Durations in milliseconds (the curves are Motion's).
    readonly property int pressDuration: 150     // press and colour feedback, cross-fades
    readonly property int hoverDuration: 200     // hover highlights, lock dimming
    readonly property int fadeDuration: 300      // state fades, the progress fill, page entrances
    readonly property int growDuration: 400      // size changes with overshoot
    readonly property int pulseDuration: 1200    // one swing of the generating pulse
    readonly property int tooltipDelay: 500
}
