// The controller's lifecycle: construction, the start-up sequence, the close handler and the shutdown order.
#include "app/controller/AppController.h"

#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/controller/DropTarget.h"
#include "app/controller/FileDialogs.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/StartupCleanup.h"
#include "app/controller/WindowPlacement.h"
#include "audio/CropTempFiles.h"
#include "generation/StyleCatalog.h"
#include "services/AppVersion.h"
#include "services/SafeFile.h"

namespace nimbral {

namespace {

// Saves the window placement when the window is asked to close, then lets it close.
class CloseRequestFilter : public QObject {
 public:
  CloseRequestFilter(QWindow* window, AppSettings& settings) : QObject(window), window_(window), settings_(settings) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) saveWindowPlacement(window_, settings_);
    return false;
  }

 private:
  QWindow* window_;
  AppSettings& settings_;
};

bool reduceMotionRequested() {
  const char* value = std::getenv("NIMBRAL_REDUCE_MOTION");
  return value && value[0] == '1';
}

}  // namespace

AppController::AppController(std::shared_ptr<ui::MainWindow> rootWindow, QWindow* nativeWindow, DesktopHooks hooks)
    : root(std::move(rootWindow)), window(nativeWindow), desktopHooks(std::move(hooks)) {
  if (!desktopHooks.openAudioDialog) desktopHooks.openAudioDialog = showOpenAudioDialog;
  if (!desktopHooks.saveDialog) desktopHooks.saveDialog = showSaveDialog;
  if (!desktopHooks.writeClipboard) desktopHooks.writeClipboard = writeClipboardText;
  aliveToken = std::make_shared<int>(1);
  updateChecker = std::make_unique<UpdateChecker>(
      &settings,
      [token = WeakAliveToken(aliveToken)](std::function<void()> task) { postToUi(token, std::move(task)); },
      desktopHooks.updateFetch);
  progressState = std::make_shared<ProgressState>();
  engineShare = std::shared_ptr<NimbralEngine>(engineCreate(), engineDestroy);
  engine = engineShare.get();
}

AppController::~AppController() {
  aliveToken.reset();
  // The window outlives the controller: its close handler must not reach the settings any more.
  delete closeFilter.data();
  dropTarget.reset();
  if (generating.load() && engine) {
    std::fprintf(stderr, "[Nimbral] Closing: cancelling the running render\n");
    sourcePrepCancel.store(1);
    engineRequestCancel(engine);
  }
  if (generationThread.joinable()) generationThread.join();
  stopBackgroundWorker();
  ++loadSerial;
  queuedLoadPath.reset();
  if (loadThread.joinable()) {
    // A load that has not ended may wait on a stalled disk: closing never waits for it. The worker
    // holds its own share of the engine and posts nothing once the alive token is gone.
    if (loadDone->load())
      loadThread.join();
    else
      loadThread.detach();
  }
  ++layerLoadSerial;
  if (layerLoadThread.joinable()) layerLoadThread.join();
  if (saveThread.joinable()) saveThread.join();
  if (!exportThreads.empty()) {
    // An export writes a file the user asked for: it is the one piece of work closing waits for. The
    // window is gone by now; the process ends as soon as the file is complete.
    std::fprintf(stderr, "[Nimbral] Closing: waiting for %zu export(s) to finish writing\n", exportThreads.size());
    std::fflush(stderr);
    joinExportThreads();
    std::fprintf(stderr, "[Nimbral] Export(s) finished: closing\n");
  }
  deleteReleasedResultFiles();
  if (selfTestThread.joinable()) selfTestThread.join();
  // No worker reads a prepared source any more: this run's temporary crops go with it.
  removeStaleCropFiles();
  layers.clear();
  outputPlayer.unload();
  inputPlayer.unload();
  springTimer.stop();
  springs.clear();
  engine = nullptr;
  engineShare.reset();
}

void AppController::initialize() {
  // While another copy of the program runs, the results in Output may be its unsaved cards and the
  // temporary files its saves and exports in progress.
  dataFolderClaim = claimDataFolder([this](bool alone) {
    if (alone) {
      const std::filesystem::path output = outputFolder();
      cleanOrphanResults(output, lastOutputPath);
      cleanPreviewCache(output);
    } else {
      std::fprintf(stderr, "[Nimbral] Another instance is running: results in the output folder are left in place\n");
    }
    const int staleSaves =
        removeStaleReplaceFiles(settings.path(), !alone) + removeStaleReplaceFiles(presetStore.path(), !alone);
    if (staleSaves > 0)
      std::fprintf(stderr, "[Nimbral] Removed %d temporary file(s) of interrupted saves\n", staleSaves);
    const int staleExports = pendingExportJournal().removeStale(!alone);
    if (staleExports > 0)
      std::fprintf(stderr, "[Nimbral] Removed %d temporary file(s) of interrupted exports\n", staleExports);
  });
  removeStaleCropFiles();

  root->setResults(std::make_shared<ui::ResultModel>());

  std::set<std::string> styleIds;
  for (const StyleDescriptor& style : styleCatalog()) styleIds.insert(style.id);
  presetStore.migrateLegacy(styleIds, &customPresets);

  settings.load();
  announceRefusedStoreLinks();
  pushExportSettings();
  layersMode = settings.layersMode;
  root->setLayersMode(layersMode);

  postToUi(aliveToken, [this] { deliverInitialPlacement(); });
  installCloseHandler();
  if (window) {
    dropTarget = std::make_unique<WindowDropTarget>(
        window, [this](const std::string& path) { onFilesDropped({path}); }, [this](bool on) { onDragHover(on); });
  }
  wireUiCallbacks();

  refreshStyleModel();
  refreshPresetModel();
  refreshModulePicker();
  refreshCustomPresetModel();
  refreshChainPreview();
  selectDefaultPreset();
  commitChain();

  root->setUiReady(true);
  root->setReduceMotion(reduceMotionRequested());
  renderFirstBackground();
  root->setAppVersion(QString::fromLatin1(kAppVersion));
  root->setResultCount(0);
  root->setDiagnosticsVisible(false);
  setPlaceholderWaveform();

  QObject::connect(&slowPulseTimer, &QTimer::timeout, [this] { root->setSlowPulse(!root->slowPulse()); });
  startTimer(slowPulseTimer, 3000, false);
  setupIntroTimers();

  updateChecker->checkInBackground([this](UpdateChecker::Answer answer) {
    // Delivered through the alive token's post: the controller still lives here.
    onUpdateCheckResult(answer, false);
  });

  windowTicksWithoutHandle = 0;
  windowTicksWithHandle = 0;
  QObject::connect(&windowSetupTimer, &QTimer::timeout, [this] { tickWindowSetup(); });
  startTimer(windowSetupTimer, 250, false);

  QObject::connect(&deferredWiringTimer, &QTimer::timeout, [this] { wireDeferredCallbacks(); });
  startTimer(deferredWiringTimer, 200, true);
}

void AppController::deliverInitialPlacement() { restoreWindowPlacement(window, settings); }

void AppController::installCloseHandler() {
  if (!window) return;
  closeFilter = new CloseRequestFilter(window, settings);
  window->installEventFilter(closeFilter);
}

void AppController::onUpdateCheckResult(const UpdateChecker::Answer& answer, bool manual) {
  using Outcome = UpdateChecker::Answer::Outcome;
  if (manual) root->setUpdateCheckState(false);
  if (answer.outcome == Outcome::Newer && (manual || !updateChecker->isDismissed(answer.info.version))) {
    root->setUpdateAvailable(true);
    root->setUpdateVersion(toQ(answer.info.version));
    root->setUpdateDownloadUrl(toQ(answer.info.downloadUrl));
  } else if (manual && answer.outcome == Outcome::UpToDate) {
    showToast(QStringLiteral("You're up to date"), 0);
  } else if (manual && answer.outcome == Outcome::Failed) {
    showToast(QStringLiteral("Couldn't check for updates"), 3);
  }
}

void AppController::onFilesDropped(const std::vector<std::string>& localPaths) {
  const std::string path = firstDroppedAudioFile(localPaths);
  if (path.empty()) return;
  postToUi(aliveToken, [this, path] { loadAudioFile(path); });
}

void AppController::onDragHover(bool hovering) {
  postToUi(aliveToken, [this, hovering] { root->setDragHovering(hovering); });
}

void AppController::openAudioFile() {
  const std::optional<std::string> path = desktopHooks.openAudioDialog(settings.lastInputDir);
  if (path) loadAudioFile(*path);
}

}  // namespace nimbral
