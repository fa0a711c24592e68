// The preset and seed dialogs' states: Save Preset without modules, with one and with three, Delete Preset with a
// name far too long for its card, and the seed dialog showing a chain code and the controller's error.
#include <memory>
#include <vector>

#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

void openSavePreset(SceneStage& s, std::vector<ui::ChainPreviewItemData> chips, int moduleCount) {
  finishIntro(s.window);
  s.window.setSavePresetChain(std::make_shared<ui::ChainPreviewModel>(std::move(chips)));
  s.window.setSavePresetModuleCount(moduleCount);
  s.window.setSavePresetDuration(2.46f);
  s.window.setSavePresetDialogOpen(true);
}

const SceneRegistration registration{{
    {QStringLiteral("dialogs-save-preset"), [](SceneStage& s) { openSavePreset(s, {}, 0); }},
    // The summary's count word stays plural for one module.
    {QStringLiteral("dialogs-save-preset-one-module"),
     [](SceneStage& s) {
       openSavePreset(s, {{QStringLiteral("reverb"), QStringLiteral("Reverb"), QColor(0x63, 0xB3, 0xED)}}, 1);
     }},
    {QStringLiteral("dialogs-save-preset-three-modules"),
     [](SceneStage& s) {
       openSavePreset(s,
                      {{QStringLiteral("paulstretch"), QStringLiteral("Paulstretch"), QColor(0x4F, 0xD1, 0xC5)},
                       {QStringLiteral("spectral_freeze"), QStringLiteral("Spectral Freeze"), QColor(0x8B, 0x5C, 0xF6)},
                       {QStringLiteral("shimmer_reverb"), QStringLiteral("Shimmer Reverb"), QColor(0x63, 0xB3, 0xED)}},
                      3);
       s.window.setSavePresetName(QStringLiteral("Night rain"));
       s.window.setSavePresetIcon(QStringLiteral("moon"));
       s.window.setSavePresetDescription(QStringLiteral("Slow, wide and glassy"));
     }},
    {QStringLiteral("dialogs-delete-preset-long-name"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setDeletePresetName(QStringLiteral(
           "Night rain over the tin roofs of the harbour, slowed down twelve times and frozen at every third "
           "bar, then smeared into a shimmering cloud that never quite resolves"));
       s.window.setDeletePresetDialogOpen(true);
     }},
    // A code with an x between digits, which must read as an x.
    {QStringLiteral("dialogs-seed-code"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setSeedDialogCode(QStringLiteral("R7x726qK3x9bT0x41"));
       s.window.setSeedDialogOpen(true);
     }},
    {QStringLiteral("dialogs-seed-error"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setSeedDialogCode(QStringLiteral("not-a-chain-code"));
       s.window.setSeedError(QStringLiteral("Invalid chain code"));
       s.window.setSeedDialogOpen(true);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
