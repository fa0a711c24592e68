// A settings change that cannot be written says so once: every later change would fail the same way,
// and a notice on each would only be noise.
#include "app/controller/AppController.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"
#include "services/WriteProblem.h"

namespace nimbral {

void AppController::reportSettingsSave(const StoreResult& result) {
  if (result.ok()) {
    settingsFailureShown = false;
    return;
  }
  if (settingsFailureShown) return;
  settingsFailureShown = true;
  // Through a link, the save writes in the folder of the file the link leads to.
  const std::filesystem::path folder = fileBehindLink(settings.path()).parent_path();
  const int error = likelyWriteError(folder, 0);
  const std::string why = error != 0 ? describeWriteError(error, folder) : result.error;
  showToast(QStringLiteral("Settings can't be saved: ") + toQ(why), 1);
}

}  // namespace nimbral
