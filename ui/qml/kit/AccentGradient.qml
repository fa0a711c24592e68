// The shared accent gradient, left to right from violet over blue to teal; `bright` lightens every stop
// (hover). With `easing` the stops ease over 200 ms into a new brightness instead of switching at once.
import QtQuick
import Nimbral

Gradient {
    id: accent
    property bool bright: false
    property bool easing: false
    readonly property var accentStops: Recipes.accentGradientStops(bright)

    orientation: Gradient.Horizontal
    GradientStop {
        position: accent.accentStops[0].position
        color: accent.accentStops[0].color
        Behavior on color { enabled: accent.easing; ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut } }
    }
    GradientStop {
        position: accent.accentStops[1].position
        color: accent.accentStops[1].color
        Behavior on color { enabled: accent.easing; ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut } }
    }
    GradientStop {
        position: accent.accentStops[2].position
        color: accent.accentStops[2].color
        Behavior on color { enabled: accent.easing; ColorAnimation { duration: Theme.hoverDuration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeInOut } }
    }
}
