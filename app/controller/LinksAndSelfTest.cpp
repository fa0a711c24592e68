// Links to the product's pages and the log folder, the update banner's actions, and the module
// self-test, which holds the engine to itself while it runs.
#include <QDesktopServices>
#include <QUrl>

#include "app/controller/AppController.h"
#include "core/ThreadSignalStack.h"
#include "services/AppVersion.h"
#include "services/DiagLog.h"
#include "services/HttpGet.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

// True for "https://" + host, then the end or a path, query or fragment (any letter case in the host).
bool isProductLink(const std::string& link, const std::string& host) {
  const std::string prefix = "https://" + host;
  if (host.empty() || link.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(link[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return link.size() == prefix.size() || link[prefix.size()] == '/' || link[prefix.size()] == '?' ||
         link[prefix.size()] == '#';
}

bool openInDesktop(const DesktopHooks& hooks, const QString& url) {
  if (hooks.openUrl) return hooks.openUrl(url);
  return QDesktopServices::openUrl(QUrl(url));
}

}  // namespace

void AppController::openOrTell(const QString& url, const QString& failure) {
  if (openInDesktop(desktopHooks, url)) return;
  logDiag("open: nothing could open '%s'", url.toUtf8().constData());
  showToast(failure, 1);
}

void AppController::openLink(const QString& key) {
  const QString site = QStringLiteral("https://") + toQ(defaultUpdateHost());
  const QString page = key == QLatin1String("website") ? site
                       : key == QLatin1String("privacy") ? site + QStringLiteral("/privacy")
                       : key == QLatin1String("terms")   ? site + QStringLiteral("/terms")
                                                         : QString();
  if (!page.isEmpty()) {
    openOrTell(page, QStringLiteral("Couldn't open the link: ") + page);
  } else if (key == QLatin1String("support")) {
    const QString address = QStringLiteral("support@") + toQ(defaultUpdateHost());
    openOrTell(QStringLiteral("mailto:") + address, QStringLiteral("Couldn't open an email program: ") + address);
  } else if (key == QLatin1String("logs")) {
    openUserFolder([this](const std::filesystem::path& folder) {
      const QString path = QString::fromStdString(folder.string());
      openOrTell(QUrl::fromLocalFile(path).toString(), QStringLiteral("Couldn't open the logs folder: ") + path);
    });
  }
}

void AppController::downloadUpdate() {
  const std::string link = toStd(root->updateDownloadUrl());
  // The address came from the network: only the product's own https pages are opened.
  if (link.empty() || !isProductLink(link, defaultUpdateHost())) return;
  openOrTell(toQ(link), QStringLiteral("Couldn't open the link: ") + toQ(link));
}

void AppController::checkForUpdatesNow() {
  root->setUpdateCheckState(true);
  UpdateChecker::Fetch fetch = desktopHooks.updateFetch;
  if (!fetch) fetch = [request = updateRequest(defaultUpdateHost())] { return httpGet(request); };
  // Detached with copies of all it uses: a slow network must not hold up the program's close.
  threadWithSignalStack([fetch = std::move(fetch), token = WeakAliveToken(aliveToken), this] {
    const UpdateChecker::Answer answer = readUpdateAnswer(fetch(), kAppVersion, defaultUpdateHost());
    postToUi(token, [this, answer] { onUpdateCheckResult(answer, true); });
  }).detach();
}

void AppController::runSelfTest() {
  if (inputPath.empty() || generating.load() || root->inputLoading() || selfTestRunning.load()) return;
  root->setModuleTestStatus(QStringLiteral("Testing..."));
  selfTestRunning.store(true);
  // The test renders through the engine's own buffers: the newest result must neither play nor be
  // still saving from them.
  joinSaveThread();
  stopOutputLayerForRender();
  if (selfTestThread.joinable()) selfTestThread.join();
  // Joined, not detached: the engine it uses lives until the controller's destructor has joined it.
  selfTestThread = threadWithSignalStack([this, path = inputPath, token = WeakAliveToken(aliveToken)] {
    // The test renders from the engine's source, which only a generation has loaded so far.
    const int result = ensureEngineSource(path) ? engineRunModuleSelfTest(engine, nullptr, nullptr) : -1;
    const int count = engineGetModuleCount();
    postToUi(token, [this, result, count] { showSelfTestResult(result, count); });
  });
}

void AppController::showSelfTestResult(int result, int moduleCount) {
  selfTestRunning.store(false);
  if (selfTestThread.joinable()) selfTestThread.join();
  {
    // The test may have replaced the engine's source: the next generation loads it again.
    std::lock_guard lock(sourceCacheMutex);
    engineSourcePath.clear();
  }
  root->setModuleTestStatus(result == 0 ? QStringLiteral("All %1 modules PASSED").arg(moduleCount)
                                        : QStringLiteral("Module test FAILED (code %1)").arg(result));
}

}  // namespace nimbral
