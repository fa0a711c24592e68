// The shared waveform box in its states: a result's gradient bars with the playhead, the reveal under
// way, trim mode with its handles (and a fine drag's white knob), many peaks, no peaks; and the tooltip
// body.
#include "Scenes.h"

#include <cmath>
#include <vector>

namespace nimbral::screenshots {
namespace {

// Shows the waveform box variants and tooltip bodies together in a single scene. The scene first
// fills the window's two waveform models from peaks, then places this QML text over the content,
// where the boxes read those models through app. Strip settings such as progress, selection and
// reveal are written into the text itself, so the captions that quote them must be changed along
// with them.
const char* const gallery = R"qml(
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
    component Box: PlaybackStripCore { width: 520; height: 80 }

    Column {
        x: 24; y: 24
        spacing: 12

        Caption { text: "RESULT STRIP, PLAYING AT 40 %" }
        Box {
            waveform: app.inputWaveform
            color: "transparent"; border.width: 0
            useGradient: true; gradientStartColor: "#7CE0D3"; gradientEndColor: "#C9B8FF"
            progress: 0.4
        }
        Caption { text: "REVEAL AT 45 %" }
        Box { waveform: app.inputWaveform; useGradient: true; gradientStartColor: "#F6C177"; gradientEndColor: "#EB6F92"; revealProgress: 0.45 }
        Caption { text: "SOURCE, TRIM MODE 0.2 - 0.7, PLAYHEAD 0.35" }
        Box {
            waveform: app.inputWaveform
            barColor: "#E8F0ED"
            selectionEnabled: true; selectionStart: 0.2; selectionEnd: 0.7
            progress: 0.35
        }
        Caption { text: "SOURCE, PLAIN BARS" }
        Box { waveform: app.inputWaveform; barColor: "#E8F0ED"; progress: 0.6 }
    }
    Column {
        x: 600; y: 24
        spacing: 12

        Caption { text: "MANY PEAKS (BARS TOUCH)" }
        Box { waveform: app.placeholderWaveform; width: 300 }
        Caption { text: "NO PEAKS" }
        Box { waveform: [] }
        Caption { text: "TOOLTIP BODY" }
        Row {
            spacing: 16
            TooltipBody { text: "Volume" }
            TooltipBody { text: "Layer Mode off \u2014 play replaces what's playing" }
            TooltipBody { text: "Loop: on"; darkScheme: false }
        }
    }
}
)qml";

// The angle runs from 0 to just under pi whatever the count, so 80 and 300 peaks trace the same
// outline at different densities. The inner sum ranges at most from -0.1 to 1, hence fabs. A count
// of zero skips the loop, and with it the division, and returns an empty list.
std::vector<float> peaks(int count) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) {
    const double a = i * 3.14159265 / count;
    values.push_back(static_cast<float>(std::fabs((0.45 + 0.35 * std::sin(9 * a) + 0.2 * std::sin(23 * a)) * std::sin(a))));
  }
  return values;
}

const SceneRegistration registration{{
    {QStringLiteral("waveform-parts"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setInputWaveform(std::make_shared<ui::FloatListModel>(peaks(80)));
       // 300 peaks in the gallery's 300-wide box leave one unit of width for each.
       s.window.setPlaceholderWaveform(std::make_shared<ui::FloatListModel>(peaks(300)));
       s.place(QString::fromLatin1(gallery));
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
