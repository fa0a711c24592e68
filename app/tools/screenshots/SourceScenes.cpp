// The left column's source states: the drop zone idle and while a file hovers over the window, the
// preparing card early and late in a load, and the loaded sound's panel plain, trimming, filtering,
// with its volume row, and dimmed while a generation runs.
#include "Scenes.h"

#include <QQuickItem>

#include <cmath>
#include <vector>

namespace nimbral::screenshots {
namespace {

// The decorative levels the window shows while a sound loads.
std::vector<float> placeholderLevels() {
  std::vector<float> levels;
  for (int i = 0; i < 60; ++i) {
    const double a = i * 3.14159265358979 / 60;
    // The last factor is an envelope that starts at zero and peaks halfway. The sum inside can go
    // negative, so fabs folds it back: at i = 30 it is about -0.24 and the level becomes 0.24. No
    // level can exceed 0.68, the sum of the weights.
    levels.push_back(static_cast<float>(std::fabs(
        (0.08 * std::sin(13 * a + 2.8) + 0.15 * std::sin(7 * a + 1.2) + 0.3 * std::sin(3 * a + 0.5) + 0.15) *
        std::sin(a))));
  }
  return levels;
}

// A fixed formula, so every run draws the same sound. Values stay between 0.25 and 0.95, since the
// two folded terms add at most 0.55 and 0.15; the first peak is exactly 0.25.
std::vector<float> soundPeaks() {
  std::vector<float> peaks;
  for (int i = 0; i < 120; ++i) {
    const double t = i / 120.0;
    peaks.push_back(static_cast<float>(0.25 + 0.55 * std::fabs(std::sin(7 * t) * std::cos(2.3 * t + 0.4)) +
                                       0.15 * std::fabs(std::sin(41 * t))));
  }
  return peaks;
}

// Loaded screens hang in the visual tree, not always below their QObject parent.
QQuickItem* findVisual(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    // Depth first: a child is tested before its own descendants, and the first match wins. The
    // starting item itself is not tested, and null means no descendant has the name.
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findVisual(child, name)) return found;
  }
  return nullptr;
}

// The base state of the source-panel scenes. They call it first and then override single values,
// so anything set before it may be overwritten.
void loadSound(SceneStage& s) {
  finishIntro(s.window);
  s.window.setPlaceholderWaveform(std::make_shared<ui::FloatListModel>(placeholderLevels()));
  s.window.setInputWaveform(std::make_shared<ui::FloatListModel>(soundPeaks()));
  s.window.setInputFileName(QStringLiteral("Field recording - harbour at dawn, long take.wav"));
  s.window.setInputDurationText(QStringLiteral("2:14"));
  s.window.setInputPositionText(QStringLiteral("0:41"));
  // Agrees with the texts above: 0.31 of 2:14, or 134 seconds, is about 41 seconds.
  s.window.setInputPosition(0.31f);
  s.window.setInputPreviewPlaying(true);
  s.window.setInputLoaded(true);
}

// Call after loadSound, which would otherwise put the full duration back. The texts are worked out
// by hand from 134 seconds: 0.22 is about 0:29, 0.68 about 1:31, and the span of 0.46 about 1:02.
// Change the fractions and the texts together.
void trim(ui::MainWindow& window) {
  window.setSelectionEnabled(true);
  window.setSelectionEmpty(false);
  window.setSelectionStart(0.22f);
  window.setSelectionEnd(0.68f);
  // About one second of the 134.
  window.setSelectionMinSpan(0.0075f);
  window.setSelectionRangeText(QStringLiteral("0:29 \u2013 1:31"));
  window.setSelectionLengthText(QStringLiteral("(1:02)"));
  window.setInputDurationText(QStringLiteral("1:02"));
}

void filter(ui::MainWindow& window) {
  window.setFilterEnabled(true);
  window.setFilterLow(0.31f);
  window.setFilterHigh(0.86f);
  window.setFilterBypassed(false);
  // Nothing here derives this text from the two positions above, so they have to be changed
  // together.
  window.setFilterRangeText(QStringLiteral("171 Hz - 7.6 kHz"));
}

void preparing(SceneStage& s, float elapsed) {
  finishIntro(s.window);
  s.window.setPlaceholderWaveform(std::make_shared<ui::FloatListModel>(placeholderLevels()));
  s.window.setInputLoading(true);
  s.window.setInputFileName(QStringLiteral("Cello drone in D.flac"));
  s.window.setLoadingElapsed(elapsed);
}

const SceneRegistration registration{{
    {QStringLiteral("source-drop-zone-idle"), [](SceneStage& s) { finishIntro(s.window); }},
    {QStringLiteral("source-drop-zone-hovering"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setDragHovering(true);
     }},
    {QStringLiteral("source-preparing-early"),
     [](SceneStage& s) {
       preparing(s, 0.0f);
       // Has to follow preparing, which sets a file name of its own.
       s.window.setInputFileName(QString());
     }},
    {QStringLiteral("source-preparing-late"), [](SceneStage& s) { preparing(s, 5.24f); }},
    {QStringLiteral("source-panel-plain"), [](SceneStage& s) { loadSound(s); }},
    {QStringLiteral("source-panel-trim"),
     [](SceneStage& s) {
       loadSound(s);
       trim(s.window);
       // Still inside the trimmed span of 0.22 to 0.68.
       s.window.setInputPosition(0.4f);
     }},
    {QStringLiteral("source-panel-trim-fresh"),
     [](SceneStage& s) {
       loadSound(s);
       // The start and end are left as the window has them; only the texts state the whole 2:14.
       s.window.setSelectionEnabled(true);
       s.window.setSelectionRangeText(QStringLiteral("0:00 \u2013 2:14"));
       s.window.setSelectionLengthText(QStringLiteral("(2:14)"));
     }},
    {QStringLiteral("source-panel-filter"),
     [](SceneStage& s) {
       loadSound(s);
       filter(s.window);
     }},
    {QStringLiteral("source-panel-filter-off"),
     [](SceneStage& s) {
       loadSound(s);
       s.window.setFilterEnabled(true);
     }},
    {QStringLiteral("source-panel-volume"),
     [](SceneStage& s) {
       loadSound(s);
       s.window.setInputVolume(0.35f);
       // The speaker button opens the row; the panel keeps that flag itself.
       QObject* loader = findVisual(s.view.contentItem(), QStringLiteral("sourcePanel"));
       // The named item is asked for its "item" property, which holds the panel. The lookup runs
       // at once, so the panel must already exist when loadSound returns; a null at either step is
       // recorded as a failure instead of giving a picture without the volume row.
       QObject* panel = loader ? loader->property("item").value<QObject*>() : nullptr;
       if (panel) panel->setProperty("showVolume", true);
       else s.failures << QStringLiteral("no source panel");
     }},
    {QStringLiteral("source-panel-generating"),
     [](SceneStage& s) {
       loadSound(s);
       trim(s.window);
       filter(s.window);
       s.window.setGenerating(true);
       s.window.setGenerationProgress(0.42f);
       s.window.setGenerationStage(QStringLiteral("Processing left channel..."));
     }},
    {QStringLiteral("source-panel-drag-hover"),
     [](SceneStage& s) {
       loadSound(s);
       s.window.setDragHovering(true);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
