// The Custom chain's module cards on the Custom page: a chain of source, SHAPE, COLOR and SPATIAL modules
// with a bypassed one, a card expanded to show every kind of parameter editor, a card being dragged, and
// a choice list opened near the bottom of the window.
#include <QCursor>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "Scenes.h"
#include "ui/shell/UiLookups.h"

namespace nimbral::screenshots {
namespace {

using ui::ChainItemData;
using ui::ModuleParamData;

struct Card {
  ChainItemData row;
  std::vector<ModuleParamData> params;
};

Card module(const char* id, const char* name, const char* description, int stage, int paramCount) {
  Card card;
  card.row.moduleId = QString::fromLatin1(id);
  card.row.name = QString::fromLatin1(name);
  card.row.description = QString::fromLatin1(description);
  card.row.stage = stage;
  card.row.stageColor = ui::chainStageColor(stage);
  card.row.paramCount = paramCount;
  return card;
}

ModuleParamData number(const char* key, const char* label, float value, float min, float max, const char* text) {
  ModuleParamData row;
  row.key = QString::fromLatin1(key);
  row.label = QString::fromLatin1(label);
  row.value = value;
  row.min = min;
  row.max = max;
  row.valueText = QString::fromUtf8(text);
  return row;
}

ModuleParamData options(const char* key, const char* label, float value, const QStringList& names) {
  ModuleParamData row = number(key, label, value, 0, static_cast<float>(names.size() - 1), "");
  row.optionCount = static_cast<int>(names.size());
  for (int i = 0; i < 16 && i < names.size(); ++i) *ui::optionField(row, i) = names[i];
  row.optionLabel = names.value(static_cast<int>(value + 0.5f));
  return row;
}

ModuleParamData toggle(const char* key, const char* label, float value) {
  ModuleParamData row = number(key, label, value, 0, 1, value > 0.5f ? "On" : "Off");
  row.isToggle = true;
  return row;
}

void publish(ui::MainWindow& window, std::vector<Card> chain) {
  std::vector<ChainItemData> rows;
  std::vector<std::shared_ptr<ui::ModuleParamModel>> params;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    rows.push_back(chain[i].row);
    rows.back().instanceId = static_cast<int>(i) + 1;
    params.push_back(std::make_shared<ui::ModuleParamModel>(chain[i].params));
  }
  ui::numberStageGroups(rows);
  window.setChainItems(std::make_shared<ui::ChainItemModel>(std::move(rows)));
  window.setChainItemParams(std::make_shared<ui::ChainItemParamsModel>(std::move(params)));
}

Card paulstretch() {
  Card c = module("paulstretch", "Paulstretch", "Extreme time-stretching (12-100x) via FFT phase randomization", -1, 3);
  c.params = {number("stretch_factor", "Stretch Factor", 30, 12, 100, "30x"),
              number("window_size_sec", "Window Size", 0.35f, 0.1f, 2, "0.35s"),
              number("phase_seed", "Phase Seed", 418207, 0, 999999, "418207")};
  return c;
}

Card lowpass() {
  Card c = module("lowpass", "Lowpass", "IIR low-pass filter with optional LFO modulation", 0, 7);
  c.params = {number("cutoff", "Cutoff", 2000, 80, 8000, "2000Hz")};
  return c;
}

Card spectralBlur() {
  return module("spectral_blur", "Spectral Blur", "Smear the spectrum over time into a soft wash", 0, 3);
}

Card tremolo() {
  return module("tremolo", "Tremolo", "Amplitude modulation", 1, 3);
}

Card reverb() {
  return module("reverb", "Reverb", "Freeverb reverb with LFO on wet mix", 2, 8);
}

// A card whose parameters cover every editor: spread, sliders with one and two channels, a value
// without a range, a toggle, segments, a choice list and the phase seed.
Card everyEditor() {
  Card c = module("resonator", "Resonator", "Tuned resonant filter bank", 1, 7);
  c.row.expanded = true;
  c.row.supportsSpread = true;
  c.row.spread = 0.35f;
  ModuleParamData decay = number("decay", "Decay", 0.62f, 0.1f, 0.95f, "62%");
  decay.hasRightValue = true;
  decay.rightValue = 0.71f;
  decay.rightValueText = QStringLiteral("71%");
  c.params = {options("preset_index", "Preset", 3,
                      {"Fifth", "Octaves", "Major", "Minor", "Sus4", "Power", "Harmonics", "Subharm.", "Gamelan",
                       "Bells", "Drone", "Ethereal"}),
              options("mode", "Mode", 1, {"Normal", "Reverse", "Alternate"}),
              decay,
              number("mix", "Mix", 0.4f, 0, 1, "40%"),
              number("order", "Order", 2, 2, 2, "2"),
              toggle("lfo_enabled", "LFO", 1),
              number("phase_seed", "Phase Seed", 73519, 0, 999999, "73519")};
  return c;
}

std::vector<Card> chainWithABypassedModule() {
  Card blur = spectralBlur();
  blur.row.bypassed = true;
  return {paulstretch(), lowpass(), blur, tremolo(), reverb()};
}

QQuickItem* findIn(QQuickItem* from, const QString& name);

// The Custom page with an input loaded, its chain published; returns the page's scrolling column.
QQuickItem* showChain(SceneStage& s, std::vector<Card> chain) {
  finishIntro(s.window);
  // The pointer rests outside the window, so no control shows a hover.
  QCursor::setPos(s.view.mapToGlobal(QPoint(-20, -20)));
  s.window.setInputLoaded(true);
  s.window.setChainHasSource(true);
  s.window.setChainSeedText(QStringLiteral("2847561093"));
  publish(s.window, std::move(chain));
  s.window.setActiveMode(1);
  return s.view.contentItem();
}

QQuickItem* findIn(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findIn(child, name)) return found;
  }
  return nullptr;
}

// Scrolls the page's column so that the named item's top edge lands `at` px below the column's top.
void scrollTo(QQuickItem* root, const QString& name, qreal at) {
  QQuickItem* column = findIn(root, QStringLiteral("customBody"));
  QQuickItem* target = findIn(root, name);
  if (!column || !target) return;
  const qreal top = target->mapToItem(column, QPointF(0, 0)).y() + column->property("contentY").toReal();
  column->setProperty("contentY", std::max(0.0, top - at));
}

// The page's entrance and the scenes' own timed steps need their time also on a busy machine.
constexpr int kSettleMs = 3000;

const SceneRegistration registration{{
    {QStringLiteral("modulecards-chain"), [](SceneStage& s) { showChain(s, chainWithABypassedModule()); }, kSettleMs},
    {QStringLiteral("modulecards-every-editor"),
     [](SceneStage& s) {
       QQuickItem* root = showChain(s, {paulstretch(), lowpass(), everyEditor(), reverb()});
       // Scrolled to the expanded card.
       QTimer::singleShot(500, root, [root] { scrollTo(root, QStringLiteral("moduleCard2"), 40); });
     },
     kSettleMs},
    {QStringLiteral("modulecards-dragging"),
     [](SceneStage& s) {
       Card bitcrush = module("bitcrush", "Bitcrush", "Reduce bit depth and sample rate", 0, 3);
       QQuickItem* root = showChain(s, {paulstretch(), lowpass(), spectralBlur(), bitcrush, tremolo(), reverb()});
       // The Lowpass card held by its grip and dragged one and a half slots down.
       QTimer::singleShot(500, root, [root] {
         QQuickItem* list = findIn(root, QStringLiteral("chainCards"));
         QQuickItem* dragged = list ? findIn(list, QStringLiteral("moduleCard1")) : nullptr;
         if (!list || !dragged) return;
         const qreal pointerY = dragged->mapToItem(list, QPointF(0, 64)).y();
         list->setProperty("dragStage", 0);
         list->setProperty("dragStageIndex", 0);
         list->setProperty("dragStageSize", 3);
         list->setProperty("draggedCard", QVariant::fromValue(dragged));
         list->setProperty("dragOffset", 102.0);
         list->setProperty("ghostY", pointerY + 102 - 28);
         list->setProperty("dragIndex", 1);
       });
     },
     kSettleMs},
    {QStringLiteral("modulecards-choice-popup-near-bottom"),
     [](SceneStage& s) {
       Card bitcrush = module("bitcrush", "Bitcrush", "Reduce bit depth and sample rate", 0, 3);
       QQuickItem* root =
           showChain(s, {paulstretch(), lowpass(), spectralBlur(), bitcrush, tremolo(), everyEditor()});
       // Scrolled so that the choice button sits near the column's bottom edge, then opened.
       QTimer::singleShot(500, root, [root] {
         QQuickItem* column = findIn(root, QStringLiteral("customBody"));
         QQuickItem* button = findIn(root, QStringLiteral("choiceButton"));
         if (!column || !button) return;
         scrollTo(root, QStringLiteral("choiceButton"), column->height() - 60);
         QTimer::singleShot(200, button, [button] { QMetaObject::invokeMethod(button, "openPopup"); });
       });
     },
     kSettleMs},
}};

}  // namespace
}  // namespace nimbral::screenshots
