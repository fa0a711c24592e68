// The results column in its states: the empty library, three cards of both modes, the newest card
// appearing, a card playing at 40 %, a card decoding for playback, "Saving…" beside "Saved", a card's
// volume row open, and Layer Mode with two layers and the layers bar.
#include "Scenes.h"

#include <QQuickItem>

#include <cmath>
#include <vector>

namespace nimbral::screenshots {
namespace {

std::vector<float> peaks(int seed) {
  std::vector<float> values;
  for (int i = 0; i < 80; ++i) {
    const double a = i * 3.14159265 / 80;
    const double shape = 0.5 + 0.3 * std::sin((5 + seed) * a + seed) + 0.2 * std::sin((17 + 3 * seed) * a);
    values.push_back(static_cast<float>(std::fabs(shape * std::sin(a)) * 0.9 + 0.05));
  }
  return values;
}

// A result at rest: progress stays at -1 until a scene marks the card as playing and gives it a
// fraction from 0 to 1.
ui::ResultData dreamscapeRow(const QString& name, const QString& styleId, const QString& styleName, int seed) {
  ui::ResultData row;
  row.name = name;
  row.durationText = QStringLiteral("5:00");
  row.recipeCode = QStringLiteral("4815162342");
  row.styleId = styleId;
  row.styleName = styleName;
  row.waveform = std::make_shared<ui::FloatListModel>(peaks(seed));
  row.volume = 1.0f;
  row.looping = true;
  row.positionText = QStringLiteral("0:00");
  row.progress = -1.0f;
  return row;
}

// Starts from a Dreamscape row and replaces what differs. Seed 2 keeps its waveform distinct from
// the neighbours' seeds 0 and 4.
ui::ResultData customRow() {
  ui::ResultData row = dreamscapeRow(QStringLiteral("rain_on_tin_custom_7F3K"), QStringLiteral("custom"),
                                     QStringLiteral("Custom"), 2);
  row.durationText = QStringLiteral("12:30");
  row.recipeCode = QStringLiteral("N7f3KqZ0a");
  row.lightColorA = QColor("#F6C177");
  row.lightColorB = QColor("#EB6F92");
  row.seedColorA = QColor("#7A3B52");
  row.seedColorB = QColor("#9C5A2E");
  row.accentColor = QColor("#E9A860");
  row.looping = false;
  return row;
}

// Three cards, the newest on top: two Dreamscape results between which a Custom one.
void showThree(SceneStage& s) {
  finishIntro(s.window);
  s.window.results()->setRows({dreamscapeRow(QStringLiteral("rain_on_tin_lumineux_2K9"), QStringLiteral("lumineux"),
                                             QStringLiteral("Lumineux"), 0),
                               customRow(),
                               dreamscapeRow(QStringLiteral("rain_on_tin_aquatique_81Q"), QStringLiteral("aquatique"),
                                             QStringLiteral("Aquatique"), 4)});
  // The count is set apart from the rows, so adding a card above means changing it too.
  s.window.setLibraryEntryCount(3);
}

// Edits a copy and writes the whole row back, so fields the change leaves alone keep their values.
// The index must name an existing row, 0 to 2 after showThree, because the result of rowAt is
// dereferenced unchecked.
void changeRow(SceneStage& s, int index, const std::function<void(ui::ResultData&)>& change) {
  ui::ResultData row = *s.window.results()->rowAt(index);
  change(row);
  s.window.results()->setRowData(index, row);
}

// Searches the visual tree depth first and returns the first match, or null; the starting item
// itself is not tested.
QQuickItem* findNamed(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findNamed(child, name)) return found;
  }
  return nullptr;
}

const SceneRegistration registration{{
    {QStringLiteral("generations-empty"), [](SceneStage& s) { finishIntro(s.window); }},
    {QStringLiteral("generations-three-cards"), showThree},
    {QStringLiteral("generations-appearing"),
     [](SceneStage& s) {
       showThree(s);
       s.window.setResultAppearProgress(0.55f);
       s.window.setResultWaveProgress(0.5f);
     }},
    {QStringLiteral("generations-playing"),
     [](SceneStage& s) {
       showThree(s);
       // The three fields are set independently and must agree: 0.4 of 5:00 is 120 seconds, hence
       // 2:00.
       changeRow(s, 0, [](ui::ResultData& row) {
         row.playing = true;
         row.progress = 0.4f;
         row.positionText = QStringLiteral("2:00");
       });
       s.window.setPlayingLayerCount(1);
     }},
    {QStringLiteral("generations-loading"),
     [](SceneStage& s) {
       showThree(s);
       s.window.setLoadingResultIndex(1);
     }},
    {QStringLiteral("generations-saving"),
     [](SceneStage& s) {
       showThree(s);
       changeRow(s, 0, [](ui::ResultData& row) { row.saving = true; });
       changeRow(s, 1, [](ui::ResultData& row) { row.saved = true; });
     }},
    {QStringLiteral("generations-volume-open"),
     [](SceneStage& s) {
       showThree(s);
       changeRow(s, 0, [](ui::ResultData& row) { row.volume = 0.62f; });
       QObject* cards = findNamed(s.view.contentItem(), QStringLiteral("resultCards"));
       QQuickItem* first = nullptr;
       // The open state belongs to the card item, not to its row data, so the card is fetched by a
       // call by name; first stays null if the list is not found.
       if (cards) QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
       if (first) first->setProperty("volumeOpen", true);
       else s.failures << QStringLiteral("no first result card");
     }},
    {QStringLiteral("generations-layers"),
     [](SceneStage& s) {
       showThree(s);
       s.window.setLayersMode(true);
       changeRow(s, 0, [](ui::ResultData& row) {
         row.playing = true;
         row.progress = 0.4f;
         row.positionText = QStringLiteral("2:00");
       });
       // The Custom card lasts 12:30, or 750 seconds; 0.75 of that is 562.5, shown as 9:22.
       changeRow(s, 1, [](ui::ResultData& row) {
         row.playing = true;
         row.progress = 0.75f;
         row.positionText = QStringLiteral("9:22");
         row.volume = 0.3f;
       });
       // Matches the two rows marked as playing above.
       s.window.setPlayingLayerCount(2);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
