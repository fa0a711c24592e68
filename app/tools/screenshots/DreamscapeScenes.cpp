// The Dreamscape page in its named states, filled with the real styles and mood presets: no audio (the
// import prompt), each tab with a selection, the random style's hint and a style's chain chips, a chain
// preset applied, a generation at 42 % with and without reduced motion, and every slider at either end.
#include <memory>
#include <vector>

#include "Scenes.h"
#include "app/controller/PresetLookups.h"
#include "app/controller/ResultColours.h"
#include "generation/StyleCatalog.h"

namespace nimbral::screenshots {
namespace {

QString toQ(const std::string& text) { return QString::fromStdString(text); }

int styleIndexOf(const std::string& id) {
  const auto& styles = styleCatalog();
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (styles[i].id == id) return static_cast<int>(i);
  }
  return 0;
}

std::shared_ptr<ui::ChainPreviewModel> chipsOf(const std::vector<std::string>& moduleIds) {
  std::vector<ui::ChainPreviewItemData> chips;
  for (const std::string& id : moduleIds) chips.push_back({toQ(id), toQ(moduleDisplayName(id)), moduleCategoryColor(id)});
  return std::make_shared<ui::ChainPreviewModel>(std::move(chips));
}

// The window as the program leaves it with audio loaded and one style selected (its card marked when
// the Styles tab shows, its chips or the random hint under the tabs, its slider label and unit).
void selectStyle(ui::MainWindow& w, const std::string& styleId) {
  const auto& styles = styleCatalog();
  const int selected = styleIndexOf(styleId);
  std::vector<ui::StyleData> rows;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    rows.push_back({toQ(styles[i].id), toQ(styles[i].name), toQ(styles[i].description),
                    static_cast<int>(i) == selected});
  }
  w.setStyles(std::make_shared<ui::StyleModel>(std::move(rows)));
  const StyleDescriptor& style = styles[static_cast<std::size_t>(selected)];
  w.setRandomChainStyle(style.generated);
  w.setChainPresetPreview(chipsOf(style.modules));
  w.setStretchLabel(toQ(style.sliderLabel));
  w.setStretchUnit(toQ(style.sliderUnit));
}

void showPresets(ui::MainWindow& w, int selected) {
  std::vector<ui::PresetData> rows;
  const auto& presets = moodPresetCatalog();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const MoodPreset& p = presets[i];
    rows.push_back({toQ(p.id), toQ(p.name), toQ(p.description), toQ(p.styleId), static_cast<int>(i) == selected});
  }
  w.setPresets(std::make_shared<ui::PresetModel>(std::move(rows)));
}

constexpr std::uint64_t kChainSeed = 2718281828u;

// Two chain presets (one saved without an icon) and two settings presets (one without a recipe).
void showSavedPresets(ui::MainWindow& w, int selected) {
  const auto [seedA, seedB] = seedColors(kChainSeed);
  const QColor plainA(0x4F, 0xD1, 0xC5), plainB(0x6B, 0x46, 0xC1);
  std::vector<ui::CustomPresetData> rows = {
      {"p1", "Night Rain Chain", "nuage", "2024-11-02", true, "moon", "Frozen rain over a slow reverb tail", true, 4,
       false, seedA, seedB},
      {"p2", "Glass Harbour", "cristallin", "2024-12-18", true, "", "", true, 3, false, plainA, plainB},
      {"p3", "Warm Tape Evening", "vintage", "2025-01-07", true, "", "Chaud et doux, a little wow", false, 0, false,
       plainA, plainB},
      {"p4", "Plain Fog", "brumeux", "2025-02-11", false, "", "", false, 0, false, plainA, plainB},
  };
  if (selected >= 0) rows[static_cast<std::size_t>(selected)].selected = true;
  w.setCustomPresets(std::make_shared<ui::CustomPresetModel>(std::move(rows)));
  w.setCustomPresetCount(4);
}

void loadAudio(SceneStage& s, int tab) {
  finishIntro(s.window);
  s.window.setInputFileName(QStringLiteral("field-recording.wav"));
  s.window.setInputLoaded(true);
  showPresets(s.window, -1);
  selectStyle(s.window, "nuage");
  showSavedPresets(s.window, -1);
  s.window.setChaos(35);
  s.window.setBrightness(-12);
  s.window.setStretchIntensity(30);
  s.window.setTargetDuration(3);
  s.window.setDreamscapeTab(tab);
}

void applyChainPreset(ui::MainWindow& w) {
  showSavedPresets(w, 0);
  w.setChainPresetId(QStringLiteral("p1"));
  w.setChainPresetName(QStringLiteral("Night Rain Chain"));
  w.setChainPresetSeed(QString::number(kChainSeed));
  w.setChainPresetModuleCount(4);
  w.setRandomChainStyle(false);
  w.setChainPresetPreview(chipsOf({"spectral_freeze", "paulstretch", "lowpass", "shimmer_reverb"}));
}

void generateAt42(SceneStage& s, bool reduceMotion) {
  loadAudio(s, 0);
  showPresets(s.window, 2);
  s.window.setReduceMotion(reduceMotion);
  s.window.setGenerating(true);
  s.window.setGenerationProgress(0.42f);
  s.window.setGenerationStage(QStringLiteral("Rendering left channel..."));
}

const SceneRegistration registration{{
    {QStringLiteral("dreamscape-no-audio"), [](SceneStage& s) { finishIntro(s.window); }},
    {QStringLiteral("dreamscape-presets-selected"),
     [](SceneStage& s) {
       loadAudio(s, 0);
       showPresets(s.window, 2);
     }},
    {QStringLiteral("dreamscape-styles-random"),
     [](SceneStage& s) {
       loadAudio(s, 1);
       selectStyle(s.window, "random");
       s.window.setChaos(78);
     }},
    {QStringLiteral("dreamscape-styles-chain"),
     [](SceneStage& s) {
       loadAudio(s, 1);
       selectStyle(s.window, "lumineux");
       s.window.setBrightness(42);
     }},
    {QStringLiteral("dreamscape-saved"),
     [](SceneStage& s) {
       loadAudio(s, 2);
       showSavedPresets(s.window, 2);
     }},
    {QStringLiteral("dreamscape-chain-applied"),
     [](SceneStage& s) {
       loadAudio(s, 2);
       applyChainPreset(s.window);
     }},
    {QStringLiteral("dreamscape-generating"), [](SceneStage& s) { generateAt42(s, false); }},
    {QStringLiteral("dreamscape-generating-reduced-motion"), [](SceneStage& s) { generateAt42(s, true); }},
    // Every parameter row at the least and at the most its slider takes: the thumbs overhang the track.
    {QStringLiteral("dreamscape-sliders-at-minimum"),
     [](SceneStage& s) {
       loadAudio(s, 0);
       s.window.setChaos(0);
       s.window.setBrightness(-100);
       s.window.setStretchIntensity(3);
       s.window.setTargetDuration(0.5f);
     }},
    {QStringLiteral("dreamscape-sliders-at-maximum"),
     [](SceneStage& s) {
       loadAudio(s, 0);
       s.window.setChaos(100);
       s.window.setBrightness(100);
       s.window.setStretchIntensity(100);
       s.window.setTargetDuration(30);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
