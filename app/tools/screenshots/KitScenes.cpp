// The shared parts side by side on the window's backdrop: sliders (free, locked, at the ends), the idle
// Generate pill, the pill at 42 % (with and without reduced motion), and the small generic parts.
#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

const char* const gallery = R"(
Rectangle {
    property MainWindow app
    width: 1400; height: 860
    color: "#0A1A1F"

    component Caption: Text {
        color: Theme.mutedText
        font.pixelSize: Theme.labelSize
        font.weight: 600
        font.letterSpacing: 1.2
    }

    Column {
        x: 24; y: 24; width: 640
        spacing: 14

        Caption { text: "PARAMETER SLIDERS" }
        ParameterSlider { width: 640; value: 35; platform: app.platform }
        ParameterSlider { width: 640; minimum: -100; maximum: 100; value: -40; platform: app.platform }
        ParameterSlider { width: 640; value: 70; locked: true; opacity: 0.4; platform: app.platform }
        ParameterSlider { width: 640; minimum: 0.5; maximum: 30; value: 30; platform: app.platform }
        ParameterSlider { width: 640; minimum: 0.5; maximum: 30; value: 0.5; platform: app.platform }

        Caption { text: "TEXT" }
        Rectangle {
            width: 640; height: 36; radius: Theme.panelRadius
            color: Theme.fieldSurface; border.width: 1; border.color: Qt.alpha(Theme.line, 0.8)
            TextEntry { x: 12; width: parent.width - 24; height: parent.height; placeholderText: "Search modules" }
        }
        Rectangle {
            width: 640; height: 36; radius: Theme.panelRadius
            color: Theme.fieldSurface; border.width: 1; border.color: Qt.alpha(Theme.accent, 0.6)
            TextEntry { x: 12; width: parent.width - 24; height: parent.height; text: "Night rain over <b>tin</b> roofs" }
        }
        PlainLabel {
            width: 300
            text: "A preset name far too long to fit <i>its</i> card, elided at the right"
        }

        Caption { text: "FRAMES AND ICONS" }
        Row {
            spacing: 20
            DashedFrame {
                width: 300; height: 110
                GradientIcon {
                    anchors.centerIn: parent
                    width: 40; height: 40
                    glyph: "waveform"
                    angle: 135
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.alpha(Theme.accent, 0.6) }
                        GradientStop { position: 1; color: Qt.alpha(Theme.violet, 0.4) }
                    }
                }
            }
            DashedFrame { width: 140; height: 110; radius: Theme.panelRadius; strokeColor: Theme.amber; strokeWidth: 1.5; dashPattern: [6, 3] }
            Column {
                spacing: 10
                Repeater {
                    model: ["sparkles", "moon", "leaf"]
                    delegate: SvgIcon { required property string modelData; width: 28; height: 28; glyph: modelData; tint: Theme.accent }
                }
            }
        }
    }

    Column {
        x: 700; y: 24; width: 699
        spacing: 14

        Caption { x: 16; text: "GENERATE, IDLE" }
        GenerateArea { width: 699; platform: app.platform }
        Caption { x: 16; text: "GENERATE, UNAVAILABLE" }
        GenerateArea { width: 699; canGenerate: false; platform: app.platform }
        Caption { x: 16; text: app.platform.reduceMotion ? "GENERATING 42 %, REDUCED MOTION" : "GENERATING 42 %" }
        GenerateArea {
            width: 699; generating: true; progress: 0.42; stage: "Rendering right channel..."
            platform: app.platform
        }
        Caption { x: 16; text: "SAVING, PROGRESS ABOVE 1" }
        GenerateArea {
            width: 699; generating: true; progress: 1.2; stage: "Saving..."; pulse: true
            platform: app.platform
        }
    }
}
)";

void showGallery(SceneStage& s, bool reduceMotion) {
  finishIntro(s.window);
  s.window.setReduceMotion(reduceMotion);
  s.place(QString::fromLatin1(gallery));
}

const SceneRegistration registration{{
    {QStringLiteral("kit-parts"), [](SceneStage& s) { showGallery(s, false); }},
    {QStringLiteral("kit-parts-reduced-motion"), [](SceneStage& s) { showGallery(s, true); }},
}};

}  // namespace
}  // namespace nimbral::screenshots
