// A settings change that cannot be written says so once: every later change would fail the same way,
// and a notice on each would only be noise. A store link that is not followed is named at start-up.
#include "app/controller/AppController.h"
#include "services/WriteProblem.h"

namespace nimbral {

void AppController::reportSettingsSave(const StoreResult& result) {
  if (result.ok()) {
    settingsFailureShown = false;
    return;
  }
  if (settingsFailureShown) return;
  settingsFailureShown = true;
  showToast(QStringLiteral("Settings can't be saved: ") + toQ(describeStoreFailure(result)), 1);
}

void AppController::announceRefusedStoreLinks() {
  const std::string& settingsWhy = settings.linkRefusal();
  const std::string& presetsWhy = presetStore.linkRefusal();
  if (settingsWhy.empty() && presetsWhy.empty()) return;
  QString text;
  if (presetsWhy.empty() || presetsWhy == settingsWhy)
    text = (presetsWhy.empty() ? QStringLiteral("Settings can't be saved: ")
                               : QStringLiteral("Settings and presets can't be saved: ")) +
           toQ(settingsWhy);
  else if (settingsWhy.empty())
    text = QStringLiteral("Presets can't be saved: ") + toQ(presetsWhy);
  else
    text = QStringLiteral("Settings can't be saved: ") + toQ(settingsWhy) + QStringLiteral("; presets: ") +
           toQ(presetsWhy);
  showToast(text, 1);
}

}  // namespace nimbral
