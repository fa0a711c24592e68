// The chain's module cards in the real window: the chain module list on the Custom page, fed with rows
// as the controller publishes them, and the window's module callbacks recorded.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

#include "WindowViewFixture.h"
#include "ui/shell/RowModels.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A module card's row; stage index and size are filled in when the chain is published.
nimbral::ui::ChainItemData moduleRow(const QString& moduleId, int stage, int paramCount = 0);
nimbral::ui::ModuleParamData numberParam(const QString& key, float value, float min, float max);
nimbral::ui::ModuleParamData optionParam(const QString& key, float value, float min, const QStringList& options);

struct ChainCard {
  nimbral::ui::ChainItemData row;
  std::vector<nimbral::ui::ModuleParamData> params;
};

class ChainCardsTest : public WindowViewTest {
 protected:
  void SetUp() override;

  // Publishes a new chain the way the controller does: new models for the cards and their parameters,
  // stage index and size counted from the order.
  void publish(std::vector<ChainCard> chain);
  // Rewrites one parameter row in place, as the controller does after an edit.
  void rewriteParam(int card, int param, const nimbral::ui::ModuleParamData& row);
  void rewriteCard(int card, const nimbral::ui::ChainItemData& row);

  QQuickItem* card(int index) const;
  QQuickItem* paramRow(int card, int param) const;
  QQuickItem* editor(int card, int param, const char* slot) const;

  // The page's scrolling column, and the list in it (once a chain is published).
  QQuickItem* host = nullptr;
  QQuickItem* list = nullptr;
  // The list is 604 px wide, so every parameter row and editor is 560 px wide.
  static constexpr qreal kListWidth = 604;
  static constexpr qreal kEditorWidth = 560;

  // The window's module callbacks, one line each: "bypass 2", "param 1 0 0.25", "move 0 2", ...
  QStringList calls;
  std::vector<ChainCard> published;
};
