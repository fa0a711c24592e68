// The Custom chain's module cards where the Custom page shows them: a chain of source, SHAPE and COLOR
// modules with a bypassed one, a card expanded to show every kind of parameter editor, a card being
// dragged, and a choice list opened near the bottom of the window.
#include <QCursor>
#include <QTimer>

#include <algorithm>

#include <map>
#include <memory>

#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

using ui::ChainItemData;
using ui::ModuleParamData;

// The chain's scrolling column, below the Custom page's 62-px seed header in the window's mode column.
const char* const columnQml = R"(
Rectangle {
    id: page
    property MainWindow app
    property alias contentY: scroller.contentY
    x: 717; y: 174; width: 667; height: 710
    color: "#1A0E1C"
    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: chainList.height + 32
        ChainModuleList {
            id: chainList
            x: 16; y: 16
            width: page.width - 32
            height: implicitHeight
            app: page.app
        }
    }
}
)";

QColor stageColor(int stage) {
  switch (stage) {
    case -1: return QColor(0xC0, 0x84, 0xFC);
    case 0: return QColor(0x8B, 0x5C, 0xF6);
    case 1: return QColor(0xEC, 0xC9, 0x4B);
    case 2: return QColor(0x42, 0x99, 0xE1);
    case 3: return QColor(0xA0, 0xAE, 0xC0);
    default: return QColor(0, 0, 0, 0);
  }
}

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
  card.row.stageColor = stageColor(stage);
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
  QString* fields[16] = {&row.option0,  &row.option1,  &row.option2,  &row.option3, &row.option4,  &row.option5,
                         &row.option6,  &row.option7,  &row.option8,  &row.option9, &row.option10, &row.option11,
                         &row.option12, &row.option13, &row.option14, &row.option15};
  row.optionCount = static_cast<int>(names.size());
  for (int i = 0; i < 16 && i < names.size(); ++i) *fields[i] = names[i];
  row.optionLabel = names.value(static_cast<int>(value + 0.5f));
  return row;
}

ModuleParamData toggle(const char* key, const char* label, float value) {
  ModuleParamData row = number(key, label, value, 0, 1, value > 0.5f ? "On" : "Off");
  row.isToggle = true;
  return row;
}

void publish(ui::MainWindow& window, std::vector<Card> chain) {
  std::map<int, int> perStage;
  for (const Card& c : chain) ++perStage[c.row.stage];
  std::vector<ChainItemData> rows;
  std::vector<std::shared_ptr<ui::ModuleParamModel>> params;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    ChainItemData& row = chain[i].row;
    row.instanceId = static_cast<int>(i) + 1;
    row.stageSize = perStage[row.stage];
    row.stageIndex = (i == 0 || chain[i - 1].row.stage != row.stage) ? 0 : chain[i - 1].row.stageIndex + 1;
    rows.push_back(row);
    params.push_back(std::make_shared<ui::ModuleParamModel>(chain[i].params));
  }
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

QQuickItem* showColumn(SceneStage& s) {
  finishIntro(s.window);
  // The pointer rests outside the window, so no control shows a hover.
  QCursor::setPos(s.view.mapToGlobal(QPoint(-20, -20)));
  s.window.setActiveMode(1);
  return s.place(QString::fromLatin1(columnQml));
}

QQuickItem* findIn(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findIn(child, name)) return found;
  }
  return nullptr;
}

// Scrolls the column so that the named item's top edge lands `at` px below the column's top.
void scrollTo(QQuickItem* column, const QString& name, qreal at) {
  QQuickItem* target = findIn(column, name);
  if (!target) return;
  const qreal top = target->mapToItem(column, QPointF(0, 0)).y() + column->property("contentY").toReal();
  column->setProperty("contentY", std::max(0.0, top - at));
}

const SceneRegistration registration{{
    {QStringLiteral("modulecards-chain"),
     [](SceneStage& s) {
       showColumn(s);
       publish(s.window, chainWithABypassedModule());
     }},
    {QStringLiteral("modulecards-every-editor"),
     [](SceneStage& s) {
       QQuickItem* column = showColumn(s);
       publish(s.window, {paulstretch(), lowpass(), everyEditor(), reverb()});
       // Scrolled to the expanded card.
       QTimer::singleShot(300, column, [column] { scrollTo(column, QStringLiteral("moduleCard2"), 40); });
     }},
    {QStringLiteral("modulecards-dragging"),
     [](SceneStage& s) {
       QQuickItem* column = showColumn(s);
       Card bitcrush = module("bitcrush", "Bitcrush", "Reduce bit depth and sample rate", 0, 3);
       publish(s.window, {paulstretch(), lowpass(), spectralBlur(), bitcrush, tremolo(), reverb()});
       // The Lowpass card held by its grip and dragged one and a half slots down.
       QTimer::singleShot(300, column, [column] {
         QQuickItem* list = findIn(column, QStringLiteral("chainModuleList"));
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
     }},
    {QStringLiteral("modulecards-choice-popup-near-bottom"),
     [](SceneStage& s) {
       QQuickItem* column = showColumn(s);
       Card bitcrush = module("bitcrush", "Bitcrush", "Reduce bit depth and sample rate", 0, 3);
       publish(s.window, {paulstretch(), lowpass(), spectralBlur(), bitcrush, tremolo(), everyEditor()});
       // Scrolled so that the choice button sits 60 px above the column's bottom edge, then opened.
       QTimer::singleShot(300, column, [column] {
         QQuickItem* button = findIn(column, QStringLiteral("choiceButton"));
         if (!button) return;
         scrollTo(column, QStringLiteral("choiceButton"), column->height() - 60);
         QTimer::singleShot(200, button, [button] { QMetaObject::invokeMethod(button, "openPopup"); });
       });
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
