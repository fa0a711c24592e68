// The module picker's states over the Custom page: choosing the source module, adding modules, a
// search that keeps a few, a search that keeps none, and tiles that cannot be added with their reasons.
#include "Scenes.h"

#include <algorithm>
#include <vector>

namespace nimbral::screenshots {
namespace {

// Fills the module picker from fixed tile data, one registered scene per state. Each scene passes
// openPicker a list of categories; rowsOf flattens that list into header rows and tile rows, and
// openPicker hands them to the window as a catalog model before opening the picker. Nothing here
// applies the search text to the rows, so a scene that sets one also has to pass the categories
// meant to remain.
struct Tile {
  const char* id;
  const char* name;
  const char* description;
  const char* reason;  // "" while the module can be added
};

// Copying a category copies its tiles but not their text: the char pointers keep pointing at
// string literals, which live as long as the program.
struct Category {
  const char* title;
  const char* subtitle;
  QColor color;
  std::vector<Tile> tiles;
};

// The unavailable scene sets reasons by tile index, so reordering these tiles, or those of
// spatial, would move its reasons to other modules.
const Category timeStretch{"TIME STRETCH", "Stretch & freeze time", QColor(0x8B, 0x5C, 0xF6),
                           {{"paulstretch", "Dreamtime", "Extreme time-stretching (12-100x) via FFT phase randomization", ""},
                            {"spectral_freeze", "Spectral Freeze", "Freeze spectral content into infinite drones", ""}}};
const Category filters{"FILTER", "Shape frequencies", QColor(0x38, 0xB2, 0xAC),
                       {{"lowpass", "Lowpass", "IIR low-pass filter with optional LFO modulation", ""},
                        {"highpass", "Highpass", "IIR high-pass filter", ""},
                        {"eq_parametric", "Eq Parametric", "4-band parametric equalizer", ""}}};
const Category spatial{"SPATIAL", "Space & depth", QColor(0x42, 0x99, 0xE1),
                       {{"reverb", "Reverb", "Freeverb reverb with LFO on wet mix", ""},
                        {"shimmer_reverb", "Shimmer Reverb", "Shimmer reverb (pitch shift octave up + feedback)", ""},
                        {"delay", "Delay", "Echo/delay with feedback", ""},
                        {"stereo_width", "Stereo Width", "Haas-effect stereo enhancement", ""},
                        {"chorus", "Chorus", "Chorus effect (modulated delay)", ""}}};
const Category spectral{"SPECTRAL", "FFT transformations", QColor(0xED, 0x89, 0x36),
                        {{"spectral_blur", "Spectral Blur", "Time-frequency blurring", ""},
                         {"spectral_morph", "Spectral Morph", "Morphing between spectral frames", ""},
                         {"spectral_gate", "Spectral Gate", "Spectral gating", ""}}};

// Each category yields one header, then its tiles in rows of up to three. The five spatial tiles
// give a header, a row of three and a row of two; an empty list gives no rows at all.
std::vector<ui::ModuleCatalogRow> rowsOf(const std::vector<Category>& categories) {
  std::vector<ui::ModuleCatalogRow> rows;
  for (const Category& category : categories) {
    ui::ModuleCatalogRow header;
    header.isHeader = true;
    header.title = QString::fromLatin1(category.title);
    header.subtitle = QString::fromLatin1(category.subtitle);
    header.color = category.color;
    rows.push_back(header);
    for (std::size_t i = 0; i < category.tiles.size(); i += 3) {
      ui::ModuleCatalogRow row;
      // The last row takes what is left: with five tiles and i at 3, min(3, 2) gives 2. Slots past
      // count keep the row's defaults.
      row.count = static_cast<int>(std::min<std::size_t>(3, category.tiles.size() - i));
      for (int t = 0; t < row.count; ++t) {
        const Tile& tile = category.tiles[i + static_cast<std::size_t>(t)];
        // These arrays let t, from 0 to 2, pick among the row's numbered fields. They point into
        // this pass's row, so they must be filled in before the row is copied into the list.
        QString* ids[] = {&row.tile1ModuleId, &row.tile2ModuleId, &row.tile3ModuleId};
        QString* names[] = {&row.tile1Name, &row.tile2Name, &row.tile3Name};
        QString* descriptions[] = {&row.tile1Description, &row.tile2Description, &row.tile3Description};
        QString* reasons[] = {&row.tile1Reason, &row.tile2Reason, &row.tile3Reason};
        // Availability follows from the reason: an empty string means available, any other text
        // unavailable. The reason is dereferenced for this, so it must never be null.
        bool* available[] = {&row.tile1Available, &row.tile2Available, &row.tile3Available};
        QColor* colours[] = {&row.tile1Color, &row.tile2Color, &row.tile3Color};
        *ids[t] = QString::fromLatin1(tile.id);
        *names[t] = QString::fromLatin1(tile.name);
        *descriptions[t] = QString::fromLatin1(tile.description);
        *reasons[t] = QString::fromLatin1(tile.reason);
        *available[t] = *tile.reason == '\0';
        *colours[t] = category.color;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

void openPicker(SceneStage& s, bool needsSource, const std::vector<Category>& categories, const char* search = "") {
  finishIntro(s.window);
  s.window.setActiveMode(1);
  s.window.setChainNeedsSource(needsSource);
  s.window.setModuleSearchText(QString::fromLatin1(search));
  s.window.setModuleCatalogRows(std::make_shared<ui::ModuleCatalogRowModel>(rowsOf(categories)));
  // Opened last, once the source flag, search text and rows are in place.
  s.window.setModulePickerOpen(true);
}

const SceneRegistration registration{{
    {QStringLiteral("picker-choose-source"), [](SceneStage& s) { openPicker(s, true, {timeStretch}); }},
    {QStringLiteral("picker-add-module"),
     [](SceneStage& s) { openPicker(s, false, {timeStretch, filters, spatial, spectral}); }},
    {QStringLiteral("picker-filtered"),
     [](SceneStage& s) { openPicker(s, false, {spectral}, "spectral"); }},
    {QStringLiteral("picker-no-match"), [](SceneStage& s) { openPicker(s, false, {}, "xylophone"); }},
    {QStringLiteral("picker-unavailable"),
     [](SceneStage& s) {
       // The scene edits copies, because the constants also feed the other scenes.
       Category stretch = timeStretch;
       stretch.tiles[0].reason = "Already in chain";
       stretch.tiles[1].reason = "Conflicts with paulstretch";
       Category space = spatial;
       space.tiles[0].reason = "Already in chain";
       space.tiles[1].reason = "Conflicts with reverb";
       // Index 3 is Stereo Width, the first tile of the second spatial row. Delay and Chorus keep
       // their empty reasons, so both spatial rows mix available and unavailable tiles.
       space.tiles[3].reason = "Conflicts with spectral crosssynth";
       openPicker(s, false, {stretch, filters, space});
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
