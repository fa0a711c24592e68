/*
 * Builds rows for modules and parameters, shows them in the window as models and keeps a copy of
 * them in published. SetUp opens the page and connects the callbacks, which log to calls; edits of
 * a parameter or a spread also go back through rewriteParam and rewriteCard, which change the
 * model and the copy together. A test has to call publish before it uses card, paramRow or editor,
 * because they search in list, which is null until then.
 */
#include "ChainCardsFixture.h"

#include <memory>

#include "ui/shell/UiLookups.h"

using nimbral::ui::ChainItemData;
using nimbral::ui::ModuleParamData;

ChainItemData moduleRow(const QString& moduleId, int stage, int paramCount) {
  ChainItemData row;
  row.moduleId = moduleId;
  // The id must not be empty, as its first character is read. "spectral_blur" becomes "Spectral
  // blur".
  row.name = moduleId.at(0).toUpper() + moduleId.mid(1).replace('_', ' ');
  row.description = QStringLiteral("What %1 does to the sound").arg(moduleId);
  row.stage = stage;
  row.stageColor = nimbral::ui::chainStageColor(stage);
  row.paramCount = paramCount;
  return row;
}

ModuleParamData numberParam(const QString& key, float value, float min, float max) {
  ModuleParamData row;
  row.key = key;
  row.label = key;
  row.value = value;
  row.min = min;
  row.max = max;
  row.valueText = QString::number(value);
  return row;
}

ModuleParamData optionParam(const QString& key, float value, float min, const QStringList& options) {
  // The options are consecutive whole values from min, so three options from 0 give the range 0 to
  // 2.
  ModuleParamData row = numberParam(key, value, min, min + static_cast<float>(options.size()) - 1);
  row.optionCount = static_cast<int>(options.size());
  for (int i = 0; i < 16 && i < options.size(); ++i) *nimbral::ui::optionField(row, i) = options[i];
  // Adding 0.5 before the cut to int rounds to the nearest option: an offset of 1.6 picks option
  // 2. A value outside the list leaves the label unset.
  const int current = static_cast<int>(value - min + 0.5f);
  if (current >= 0 && current < options.size()) row.optionLabel = options[current];
  return row;
}

void ChainCardsTest::SetUp() {
  WindowViewTest::SetUp();
  // A fatal failure in the base SetUp returns from that function only, so it has to be checked
  // here before app and view are used.
  if (HasFatalFailure()) return;
  app.setUiReady(true);
  app.on_toggle_module_bypass([this](int i) { calls << QStringLiteral("bypass %1").arg(i); });
  app.on_remove_module([this](int i) { calls << QStringLiteral("remove %1").arg(i); });
  app.on_toggle_module_expanded([this](int i) { calls << QStringLiteral("expand %1").arg(i); });
  app.on_move_module([this](int from, int to) { calls << QStringLiteral("move %1 %2").arg(from).arg(to); });
  // Like the controller, edits of a parameter or a spread come back as the rewritten row.
  app.on_set_module_param([this](int m, int p, float v) {
    calls << QStringLiteral("param %1 %2 %3").arg(m).arg(p).arg(static_cast<double>(v));
    // The call is already logged, so one for an unknown row still shows up in calls; it just
    // changes nothing.
    if (m < 0 || m >= static_cast<int>(published.size())) return;
    auto& params = published[static_cast<std::size_t>(m)].params;
    if (p < 0 || p >= static_cast<int>(params.size())) return;
    ModuleParamData row = params[static_cast<std::size_t>(p)];
    row.value = v;
    row.valueText = QString::number(static_cast<double>(v));
    const int option = static_cast<int>(v - row.min + 0.5f);
    QString* label = option < row.optionCount ? nimbral::ui::optionField(row, option) : nullptr;
    row.optionLabel = label ? *label : QString();
    rewriteParam(m, p, row);
  });
  app.on_reroll_module_seed([this](int m, int p) { calls << QStringLiteral("reroll %1 %2").arg(m).arg(p); });
  app.on_set_module_amount([this](int m, float v) {
    calls << QStringLiteral("spread %1 %2").arg(m).arg(static_cast<double>(v));
    if (m < 0 || m >= static_cast<int>(published.size())) return;
    ChainItemData row = published[static_cast<std::size_t>(m)].row;
    row.spread = v;
    rewriteCard(m, row);
  });
  // The Custom page of a window 1273 px wide: its column, and so every card, is 604 px wide.
  view->setWidth(1273);
  ASSERT_TRUE(waitFor([&] { return view->contentItem()->width() == 1273; }));
  app.setActiveMode(1);
  QQuickItem* page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = loaded("customPanel")) != nullptr; }));
  // Positions settle only once the page is fully revealed, and the tests aim the mouse by them.
  ASSERT_TRUE(waitFor([&] { return page->property("reveal").toReal() >= 1; }));
  host = item("customBody");
  ASSERT_NE(host, nullptr);
}

void ChainCardsTest::publish(std::vector<ChainCard> chain) {
  std::vector<ChainItemData> rows;
  std::vector<std::shared_ptr<nimbral::ui::ModuleParamModel>> params;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    rows.push_back(chain[i].row);
    rows.back().instanceId = static_cast<int>(i) + 1;
    params.push_back(std::make_shared<nimbral::ui::ModuleParamModel>(chain[i].params));
  }
  // The numbering needs the complete list in order. It is copied back to chain before the rows are
  // moved into the model, so published holds the stage index and size too.
  nimbral::ui::numberStageGroups(rows);
  for (std::size_t i = 0; i < chain.size(); ++i) chain[i].row = rows[i];
  published = chain;
  app.setChainItems(std::make_shared<nimbral::ui::ChainItemModel>(std::move(rows)));
  // Parameters belong to cards by position, so both models must have the same length and order.
  app.setChainItemParams(std::make_shared<nimbral::ui::ChainItemParamsModel>(std::move(params)));
  settle(30);
  list = loaded("chainModuleList");
  ASSERT_NE(list, nullptr);
  ASSERT_DOUBLE_EQ(list->width(), kListWidth);
}

void ChainCardsTest::rewriteParam(int card, int param, const ModuleParamData& row) {
  const auto* params = app.chainItemParams()->rowAt(card);
  ASSERT_TRUE(params && *params);
  (*params)->setRowData(param, row);
  published[static_cast<std::size_t>(card)].params[static_cast<std::size_t>(param)] = row;
}

// The stage groups are not counted again, so row should be an edited copy of the published one; a
// fresh moduleRow() would lack its stage index, size and instance id.
void ChainCardsTest::rewriteCard(int card, const ChainItemData& row) {
  app.chainItems()->setRowData(card, row);
  published[static_cast<std::size_t>(card)].row = row;
}

QQuickItem* ChainCardsTest::card(int index) const {
  return within(list, QStringLiteral("moduleCard%1").arg(index).toLatin1().constData());
}

QQuickItem* ChainCardsTest::paramRow(int cardIndex, int param) const {
  return within(card(cardIndex), QStringLiteral("paramRow%1").arg(param).toLatin1().constData());
}

// A missing editor is recorded as a failure that does not stop the test, and null is returned, so
// the caller must still expect null.
QQuickItem* ChainCardsTest::editor(int cardIndex, int param, const char* slot) const {
  QQuickItem* loader = within(paramRow(cardIndex, param), slot);
  QQuickItem* loadedItem = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  if (!loadedItem) ADD_FAILURE() << "no " << slot << " on parameter " << param << " of card " << cardIndex;
  return loadedItem;
}
