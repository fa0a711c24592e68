// The shared parts side by side on the window's backdrop: sliders (free, locked, at the ends), the idle
// Generate pill, the pill at 42 % (with and without reduced motion), and the small generic parts; and
// every module and category icon and the header's four volume icons drawn large enough to check each
// drawing; and every kind of slider at both ends of its range.
#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

// A 1400 × 860 sheet on the window's dark backdrop, holding the given items, with the window's facade as
// `app` and the galleries' small spaced heading as `Caption`.
QString sheetOf(const char* items) {
  // The opening text leaves the root Rectangle unclosed and the last literal closes it, so the
  // items must have balanced braces and become members of that root. Items can therefore use the
  // id sheet, the app property and the Caption component, and may declare components of their own.
  // The text has no import lines, so the place where it is loaded has to supply them. The items
  // are read as UTF-8, so characters beyond ASCII survive here.
  return QStringLiteral(R"qml(
Rectangle {
    id: sheet
    property MainWindow app
    width: 1400; height: 860
    color: "#0A1A1F"

    component Caption: Text {
        color: Theme.mutedText
        font.pixelSize: Theme.labelSize
        font.weight: 600
        font.letterSpacing: 1.2
    }
)qml") + QString::fromUtf8(items) + QStringLiteral("}\n");
}

// Body for sheetOf, not a complete document: app and Caption come from the sheet around it. The
// left column ends at 24 + 640 = 664 and the right one at 700 + 699 = 1399, just inside the 1400
// px sheet. The slider at -40 in the range -100 to 100 stands for 60 / 200, or 30 % of the way.
// Sample texts with tags in them reveal whether markup is shown as typed or interpreted. The
// literal ends at the first closing parenthesis followed directly by a double quote, so no text
// inside may contain that pair.
const char* const gallery = R"(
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
            // The inset shadow of the tab strip, on a pale box where it shows plainly.
            Rectangle {
                width: 150; height: 32; radius: 16
                anchors.verticalCenter: parent.verticalCenter
                color: "#E4E0D4"
                InsetShadow { anchors.fill: parent; radius: 16; verticalOffset: 1; blur: 5; color: Qt.rgba(0, 0, 0, 0.3) }
            }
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
)";

// The 42 module ids in the icon table's order and an id outside it, then the nine category titles of
// the picker and a title outside them, each icon as the picker chooses it, then the header's volume
// icons from muted to high, at 72 px.
const char* const iconSheet = R"(
Rectangle {
    property MainWindow app
    width: 1400; height: 860
    color: "#0A1A1F"

    readonly property var moduleIds: [
        "paulstretch", "spectral_freeze", "lowpass", "highpass", "eq_parametric", "reverb", "shimmer_reverb",
        "delay", "stereo_width", "chorus", "phaser", "spectral_blur", "spectral_morph", "spectral_gate",
        "spectral_crosssynth", "tremolo", "harmonic_tremolo", "polyrhythm_tremolo", "breathing", "micro_drift",
        "temporal_evolution", "ring_mod", "pitch", "pitch_drift", "harmonic_shift", "frequency_shifter",
        "chord_layer", "resonator", "formant", "tape_saturation", "bitcrusher", "bitcrush", "wavefolder",
        "stutter", "glitch", "compressor", "gate", "normalize", "fade_in_out", "fade", "reverse", "gain",
        "unknown_module"]
    readonly property var categoryTitles: ["TIME STRETCH", "FILTER", "SPATIAL", "SPECTRAL", "MODULATION",
        "PITCH", "DISTORTION", "DYNAMICS", "UTILITY", "Time Stretch"]

    component Cell: Column {
        property alias source: icon.source
        property alias label: caption.text
        property color tint: Theme.accent
        width: 136
        spacing: 4
        SvgIcon { id: icon; anchors.horizontalCenter: parent.horizontalCenter; width: 72; height: 72; tint: parent.tint }
        Text {
            id: caption
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: Theme.mutedText
            font.pixelSize: Theme.labelSize
        }
    }

    Grid {
        x: 16; y: 12
        columns: 10
        columnSpacing: 0; rowSpacing: 6
        Repeater {
            model: moduleIds
            delegate: Cell {
                required property string modelData
                source: ModuleIcons.moduleIconFor(modelData)
                label: modelData
            }
        }
        Repeater {
            model: categoryTitles
            delegate: Cell {
                required property string modelData
                ModuleCategoryHeader { id: heading; visible: false; row: ({ title: modelData }) }
                source: "qrc:/qt/qml/Nimbral/icons/" + heading.glyph + ".svg"
                label: modelData
                tint: "#8B5CF6"
            }
        }
        Repeater {
            model: ["speaker-muted", "speaker-plain", "speaker-soft", "speaker-loud"]
            delegate: Cell {
                required property string modelData
                source: "qrc:/qt/qml/Nimbral/icons/" + modelData + ".svg"
                label: modelData
                tint: "#E4E0D4"
            }
        }
    }
}
)";

// Every kind of slider at the least and at the most it shows, each between two neighbours, so that the
// thumbs' overhang past the track's ends shows against what stands beside the slider. The module card's
// and result card's sliders read their row or card through stand-ins that hold just the value.
const char* const slidersAtEnds = R"qml(
    // A slider of the given kind between two neighbours, with nothing between them and the slider.
    component Case: Column {
        property string label
        default property alias slot: holder.data
        spacing: 4
        Caption { text: parent.label }
        Row {
            Rectangle { width: 10; height: holder.height; radius: 2; color: Qt.alpha(Theme.accent, 0.5) }
            Item { id: holder; width: 400; height: childrenRect.height }
            Rectangle { width: 10; height: holder.height; radius: 2; color: Qt.alpha(Theme.accent, 0.5) }
        }
    }

    Row {
        x: 40; y: 32
        spacing: 120
        Repeater {
            model: [0, 1]
            delegate: Column {
                id: side
                required property real modelData
                spacing: 22
                Caption { text: side.modelData === 0 ? "EVERY SLIDER AT ITS LEAST" : "EVERY SLIDER AT ITS MOST"; color: Theme.primaryText }
                Case {
                    label: "PARAMETER ROW (20 PX THUMB)"
                    ParameterSlider { width: 400; value: side.modelData * 100; platform: sheet.app.platform }
                }
                Case {
                    label: "MODULE PARAMETER (20 PX THUMB)"
                    ModuleParamSlider {
                        width: 400; platform: sheet.app.platform
                        row: Item { property real min: 0; property real max: 1; property real value: side.modelData; function send(v) {} }
                    }
                }
                Case {
                    label: "STEREO SPREAD (14 PX THUMB)"
                    StereoSpreadRow {
                        width: 400
                        card: Item { property real spread: side.modelData; function setSpread(v) {} }
                    }
                }
                Case {
                    label: "MASTER AND SOURCE VOLUME (16 PX KNOB)"
                    VolumeSlider { width: 400; height: 28; value: side.modelData; platform: sheet.app.platform }
                }
                Case {
                    label: "RESULT VOLUME (18 PX KNOB), ICON AND PERCENT BESIDE IT"
                    ResultVolumeControl {
                        width: 400
                        card: Item {
                            property real volume: side.modelData
                            property bool volumeOpen: true
                            property int index: 0
                            property MainWindow app: sheet.app
                            function setVolume(i, v) {}
                        }
                    }
                }
            }
        }
    }
)qml";

// Shared by the two kit-parts scenes, which differ just in the flag. The gallery needs no second
// version, because its caption above the 42 % pill reads app.platform.reduceMotion and changes its
// own wording.
void showGallery(SceneStage& s, bool reduceMotion) {
  finishIntro(s.window);
  // Set explicitly for false as well as true, so that neither scene depends on the value the
  // window held before. It comes before the sheet is placed so that the sheet's bindings can read
  // the wanted mode from the start instead of switching after they have begun to animate.
  s.window.setReduceMotion(reduceMotion);
  s.place(sheetOf(gallery));
}

// A static object, so the table is built during static initialisation without a call from this
// file. An entry pairs a scene's name with the function that brings the window into that state;
// the name is what tells scenes apart, so a new one needs its own. The entries leave out the third
// value, a settle time in milliseconds, that the module card scenes pass, and so take its default.
const SceneRegistration registration{{
    {QStringLiteral("kit-parts"), [](SceneStage& s) { showGallery(s, false); }},
    {QStringLiteral("kit-parts-reduced-motion"), [](SceneStage& s) { showGallery(s, true); }},
    {QStringLiteral("kit-icons"),
     [](SceneStage& s) {
       finishIntro(s.window);
       // Placed without sheetOf because iconSheet brings its own root Rectangle and app property.
       // It is read as Latin-1, so its text must stay ASCII or a character would turn into several
       // wrong ones. Ten columns of 136 px starting at 16 end at 1376, within the 1400 px width.
       // The 43 module ids, 10 titles and 4 volume icons make 57 cells, so six rows with seven
       // cells in the last. A category cell holds an invisible ModuleCategoryHeader just to obtain
       // the glyph name for its title.
       s.place(QString::fromLatin1(iconSheet));
     }},
    {QStringLiteral("kit-sliders-at-ends"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.place(sheetOf(slidersAtEnds));
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
