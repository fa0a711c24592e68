// The Custom page's states: the empty chain without and with a seed text, a chain without audio, a
// chain without a source module, ready to generate (and with the Duration at its least), generating, and
// a render whose chain was emptied while it runs.
#include "Scenes.h"

#include <memory>
#include <vector>

namespace nimbral::screenshots {
namespace {

ui::ChainItemData chainRow(int id, const char* moduleId, const char* name, const char* description, int stage,
                           QColor color, int stageIndex, int stageSize) {
  ui::ChainItemData row;
  row.instanceId = id;
  row.moduleId = QString::fromLatin1(moduleId);
  row.name = QString::fromLatin1(name);
  row.description = QString::fromLatin1(description);
  row.stage = stage;
  row.stageColor = color;
  row.stageIndex = stageIndex;
  row.stageSize = stageSize;
  row.paramCount = 3;
  return row;
}

void showChain(ui::MainWindow& window, bool withSource) {
  std::vector<ui::ChainItemData> rows;
  if (withSource) {
    rows.push_back(chainRow(1, "paulstretch", "Dreamtime", "Extreme time stretching", -1, QColor(0xC0, 0x84, 0xFC), 0, 1));
  }
  rows.push_back(chainRow(2, "lowpass", "Lowpass", "Darken the highs", 1, QColor(0xEC, 0xC9, 0x4B), 0, 1));
  rows.push_back(chainRow(3, "reverb", "Reverb", "A large soft room", 2, QColor(0x42, 0x99, 0xE1), 0, 1));
  window.setChainItems(std::make_shared<ui::ChainItemModel>(rows));
  window.setChainHasSource(withSource);
  window.setChainNeedsSource(!withSource);
  window.setChainSeedText(QStringLiteral("2847561093"));
}

void openCustomPage(SceneStage& s) {
  finishIntro(s.window);
  s.window.setActiveMode(1);
}

// Audio loaded and a chain with its source: ready to generate, for the given minutes.
void showReadyChain(SceneStage& s, float minutes) {
  openCustomPage(s);
  s.window.setInputLoaded(true);
  showChain(s.window, true);
  s.window.setCustomDuration(minutes);
}

void startRender(ui::MainWindow& window) {
  window.setInputLoaded(true);
  window.setGenerating(true);
  window.setGenerationProgress(0.37f);
  window.setGenerationStage(QStringLiteral("Processing left channel..."));
}

const SceneRegistration registration{{
    {QStringLiteral("custom-empty"), [](SceneStage& s) { openCustomPage(s); }},
    {QStringLiteral("custom-empty-seed"),
     [](SceneStage& s) {
       openCustomPage(s);
       s.window.setChainSeedText(QStringLiteral("3141592653"));
     }},
    {QStringLiteral("custom-no-audio"),
     [](SceneStage& s) {
       openCustomPage(s);
       showChain(s.window, true);
     }},
    {QStringLiteral("custom-no-source"),
     [](SceneStage& s) {
       openCustomPage(s);
       s.window.setInputLoaded(true);
       showChain(s.window, false);
     }},
    {QStringLiteral("custom-ready"), [](SceneStage& s) { showReadyChain(s, 7.25f); }},
    // The Duration slider at its least minute: the thumb overhangs the track's left end.
    {QStringLiteral("custom-duration-at-minimum"), [](SceneStage& s) { showReadyChain(s, 1.0f); }},
    {QStringLiteral("custom-generating"),
     [](SceneStage& s) {
       openCustomPage(s);
       showChain(s.window, true);
       startRender(s.window);
     }},
    {QStringLiteral("custom-generating-chain-emptied"),
     [](SceneStage& s) {
       openCustomPage(s);
       startRender(s.window);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
