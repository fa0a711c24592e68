// The module picker: catalogue modules matching the search, their availability, and rows of three tiles.
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "app/controller/AppController.h"
#include "app/controller/PresetLookups.h"
#include "model/ChainModel.h"
#include "model/ModuleCatalog.h"

namespace nimbral {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The query must already be in lower case, as refreshModulePicker passes it; only the module's
// fields are lowered here. The id is searched with underscores and with blanks, so an id
// "tape_delay" is found by both "tape_delay" and "tape delay".
bool matches(const ModuleDescriptor& module, const std::string& query) {
  if (query.empty()) return true;
  std::string blanks = lower(module.id);
  std::replace(blanks.begin(), blanks.end(), '_', ' ');
  const std::string fields[] = {lower(module.id), blanks, lower(module.description),
                                lower(categoryName(static_cast<int>(module.category))),
                                lower(moduleDisplayName(module.id))};
  return std::any_of(std::begin(fields), std::end(fields),
                     [&](const std::string& f) { return f.find(query) != std::string::npos; });
}

// The row has numbered fields instead of an array, so these tables map a tile index to them. The
// index must be 0, 1 or 2; it is not checked.
void fillTile(ui::ModuleCatalogRow& row, int tile, const ui::ModuleCatalogEntry& entry, const QColor& colour) {
  QString* ids[] = {&row.tile1ModuleId, &row.tile2ModuleId, &row.tile3ModuleId};
  QString* names[] = {&row.tile1Name, &row.tile2Name, &row.tile3Name};
  QString* descriptions[] = {&row.tile1Description, &row.tile2Description, &row.tile3Description};
  bool* available[] = {&row.tile1Available, &row.tile2Available, &row.tile3Available};
  QString* reasons[] = {&row.tile1Reason, &row.tile2Reason, &row.tile3Reason};
  QColor* colours[] = {&row.tile1Color, &row.tile2Color, &row.tile3Color};
  *ids[tile] = entry.moduleId;
  *names[tile] = entry.name;
  *descriptions[tile] = entry.description;
  *available[tile] = entry.available;
  *reasons[tile] = entry.reason;
  *colours[tile] = colour;
}

// Turns a run of entries of one category into a header row and rows of up to three tiles. Seven
// entries give rows with counts of 3, 3 and 1; the tiles past the count keep their defaults.
void emitCatalogRowGroup(int category, const std::vector<ui::ModuleCatalogEntry>& run,
                         std::vector<ui::ModuleCatalogRow>& rows) {
  if (run.empty()) return;
  const QColor colour = categoryColor(category);
  ui::ModuleCatalogRow header;
  header.isHeader = true;
  header.title = toQ(upper(categoryName(category)));
  header.color = colour;
  header.subtitle = QString::fromUtf8(categoryDescription(category));
  rows.push_back(header);
  for (std::size_t i = 0; i < run.size(); i += 3) {
    ui::ModuleCatalogRow row;
    row.count = static_cast<int>(std::min<std::size_t>(3, run.size() - i));
    for (int t = 0; t < row.count; ++t) fillTile(row, t, run[i + static_cast<std::size_t>(t)], colour);
    rows.push_back(row);
  }
}

}  // namespace

// Rebuilds both picker models from the chain and the search text. Call it after either changes, or
// the picker shows old availability.
void AppController::refreshModulePicker() {
  bool hasSource = false;
  std::unordered_set<std::string> chainIds;
  for (const ChainEntry& entry : customChain) {
    hasSource = hasSource || isSourceModule(entry.moduleId);
    chainIds.insert(entry.moduleId);
  }
  const std::string query = lower(toStd(root->moduleSearchText()));
  std::vector<ui::ModuleCatalogEntry> entries;
  std::vector<int> categories;
  for (const ModuleDescriptor& module : moduleCatalog()) {
    // Until the chain has a source module, only source modules are offered.
    if (!hasSource && !isSourceModule(module.id)) continue;
    if (!matches(module, query)) continue;
    // An empty reason means available. A module with a reason stays in the list, marked
    // unavailable, so the picker can show why.
    const std::string reason = moduleUnavailableReason(module.id, chainIds);
    const int category = static_cast<int>(module.category);
    entries.push_back({toQ(module.id), toQ(moduleDisplayName(module.id)), toQ(module.description),
                       QString::fromUtf8(categoryName(category)), categoryColor(category), reason.empty(),
                       toQ(reason)});
    // Runs parallel to entries, one category for each, so that the grouping below can compare them
    // by index.
    categories.push_back(category);
  }
  std::vector<ui::ModuleCatalogRow> rows;
  std::size_t start = 0;
  // The loop goes one past the last index to close the final run: categories 4, 4, 7 give runs at
  // i = 2 and i = 3. The size test comes first, so categories is not read past its end, and an
  // empty list skips the loop. Only neighbours are grouped, so a category split up in the
  // catalogue gets a header for each part.
  for (std::size_t i = 1; i <= entries.size(); ++i) {
    if (i == entries.size() || categories[i] != categories[start]) {
      emitCatalogRowGroup(categories[start],
                          std::vector<ui::ModuleCatalogEntry>(entries.begin() + static_cast<long>(start),
                                                              entries.begin() + static_cast<long>(i)),
                          rows);
      start = i;
    }
  }
  // The entries are moved away only now, since the rows above were built from copies of them.
  root->setModuleCatalogEntries(std::make_shared<ui::ModuleCatalogEntryModel>(std::move(entries)));
  root->setModuleCatalogRows(std::make_shared<ui::ModuleCatalogRowModel>(std::move(rows)));
  root->setChainNeedsSource(!hasSource);
}

}  // namespace nimbral
