// The one object behind the main window: owns the engine, the players, the stores, every UI model and
// every worker thread, reacts to the window's callbacks and posts worker results back to the UI thread.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/AliveToken.h"
#include "app/controller/Background.h"
#include "app/controller/ChainUndo.h"
#include "app/controller/DropTarget.h"
#include "app/controller/GenerationTypes.h"
#include "app/controller/PlaybackLayers.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/QtText.h"
#include "app/controller/Springs.h"
#include "app/controller/StartupCleanup.h"
#include "audio/AudioPlayback.h"
#include "audio/RegionArithmetic.h"
#include "engine/RenderEngine.h"
#include "model/ChainEntry.h"
#include "services/AppSettings.h"
#include "services/CustomPreset.h"
#include "services/CustomPresetStore.h"
#include "services/FileLock.h"
#include "services/UpdateChecker.h"
#include "ui/shell/MainWindow.h"

namespace nimbral {

// The saved chain preset shown on the Dreamscape page.
struct AppliedChainPreset {
  std::string id;
  std::string name;
  Chain entries;
  std::uint32_t seed = 0;
  double durationMinutes = 0.0;
  bool active = false;
  void clear() { *this = AppliedChainPreset{}; }
};

// The Dreamscape values kept while Custom mode is shown.
struct DreamscapeSnapshot {
  int styleIndex = 0;
  int presetIndex = -1;
  float chaos = 0.0f;
  float brightness = 0.0f;
  float stretchIntensity = 0.0f;
  float targetDuration = 0.0f;
  std::optional<AppliedChainPreset> chainPreset;
};

// What the controller asks of the desktop; tests replace these with scripted answers.
struct DesktopHooks {
  // The open dialog for audio files, starting in that folder; nothing when cancelled.
  std::function<std::optional<std::string>(const std::string& startFolder)> openAudioDialog;
  // The save dialog for an export; nothing when cancelled.
  std::function<std::optional<std::string>(const std::string& name, int format, const std::string& folder)>
      saveDialog;
  // Puts text on the clipboard; false when it did not arrive there.
  std::function<bool(const QString& text)> writeClipboard;
  // The update document's fetch (status and body); empty for the real HTTPS request.
  std::function<HttpResponse()> updateFetch;
  // Opens a web or mail address in the desktop's handler; false when nothing took it.
  std::function<bool(const QString& url)> openUrl;
  // Output devices of the players that result cards decode into; empty for the machine's default output.
  AudioOutputDeviceFactory layerOutputDevices;
  // The output device of the input's preview; empty for the machine's default output.
  AudioOutputDeviceFactory previewOutputDevices;
  // Reads an input file into the engine and returns the engine's load code; empty for the engine's
  // own reader. Runs on the load worker (tests put a reader here that blocks until released).
  std::function<int(NimbralEngine* engine, const std::string& path)> loadSource;
  // Writes an export of a result file and returns 0 on success; empty for the plain copy or the
  // engine's conversion. Runs on the export worker (tests put a writer here that blocks until released).
  using ExportWriter =
      std::function<int(const std::string& source, const std::string& destination, int format, int bits)>;
  ExportWriter writeExport;
  // Writes the engine's newest output to a result file and returns 0 on success; empty for the engine's
  // own save. Runs on the save worker (tests put a writer here that blocks until released).
  std::function<int(NimbralEngine* engine, const std::string& path)> saveResult;
};

class AppController {
 public:
  // The progress of the running generation, shared with the engine's progress callback.
  struct ProgressState {
    std::mutex mutex;
    float progress = 0.0f;
    std::string stage;
    bool closed = false;
  };

  // window is the native window of the screens (null without one, e.g. in tests).
  AppController(std::shared_ptr<ui::MainWindow> root, QWindow* window = nullptr, DesktopHooks hooks = {});
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  void initialize();
  void loadAudioFile(const std::string& path);

  // Read access for the program entry and tests.
  const Chain& chain() const { return customChain; }
  const UndoHistory& undoHistory() const { return undo; }
  const std::string& loadedInputPath() const { return inputPath; }
  float loadedInputDuration() const { return inputDuration; }
  NimbralEngine* renderEngine() const { return engine; }
  AppSettings& appSettings() { return settings; }
  DesktopHooks& desktop() { return desktopHooks; }
  bool springsRunning() const { return !springs.empty(); }
  std::uint64_t pendingReplaySeed() const { return replaySeed; }
  std::uint64_t currentCustomSeed() const { return customSeed; }
  int nextModuleInstanceId() const { return nextInstanceId; }

  // Files dropped on the window (local file URLs in drag order) and the drag hover, from the drop area.
  void onFilesDropped(const std::vector<std::string>& localPaths);
  void onDragHover(bool hovering);

  // The engine's progress callback; user is the ProgressState.
  static void onEngineProgress(float progress, const char* stage, void* user);

  // Generation (GenerationRequests.cpp, SourcePreparation.cpp, GenerationWorkers.cpp, GenerationCompletion.cpp)
  void requestAmbientGeneration();
  void requestCustomGeneration();
  void cancelGeneration();
  bool isGenerating() const { return generating.load(); }
  const std::vector<ResultRecord>& resultRecordList() const { return resultRecords; }
  const std::vector<std::string>& resultPathList() const { return resultPaths; }
  // The file the engine holds as its source and the last staging file (empty when none).
  std::string engineSourceFile();
  std::string stagingFile();

 private:
  // Lifecycle (AppController.cpp)
  void installCloseHandler();
  void deliverInitialPlacement();
  void wireUiCallbacks();
  void wireDeferredCallbacks();
  void openAudioFile();
  void undoEdit();
  void redoEdit();
  void stepThroughHistory(std::optional<UndoEntry> (UndoHistory::*take)(), void (UndoHistory::*keepOpposite)(UndoEntry),
                          const std::function<void(const UndoEntry&)>& removedResultStep);
  void onUpdateCheckResult(const UpdateChecker::Answer& answer, bool manual);

  // Timers and springs (UiTimers.cpp)
  void startProgressTimer();
  void tickProgress();
  void setupIntroTimers();
  void tickWindowSetup();
  void startSpring(const std::string& key, float from, float to, float period, float damping,
                   std::function<void(float)> onUpdate, std::function<void()> onDone = {});
  void startSpringTimer();
  void tickSpringTimer();
  void startTimer(QTimer& timer, int intervalMs, bool singleShot);
  void showToast(const QString& text, int kind);

  // Backdrop (BackgroundRendering.cpp)
  void renderFirstBackground();
  void requestBackgroundRender();
  void backgroundLoop(const WeakAliveToken& token);
  void stopBackgroundWorker();
  BackgroundRequest currentBackgroundRequest(QRgb colorA, QRgb colorB) const;

  // Input (InputLoading.cpp, SourceDisplay.cpp, StartupCleanup.cpp)
  void stopInputPreview();
  void invalidatePreparedSource(bool forgetPath);
  struct LoadResult {
    std::string path;
    int serial = 0;
    int code = 0;
    float duration = 0.0f;
    std::vector<float> peaks;
    std::string refusalReason;  // why the engine refused the file, when it says
    int refusalCause = kEngineRefusalContents;  // whether it could not even be opened
  };
  void startLoadWorker(const std::string& path, int serial);
  // job: the finished flag of the worker that posted the result.
  void deliverInputLoaded(LoadResult result, const std::shared_ptr<std::atomic<bool>>& job);
  void applySelection(std::optional<SampleRegion> region);
  void refreshSelectionDisplay();
  void resetSelection();
  void resetFilter();
  void toggleFilter();
  void refreshFilterLabel();
  void setPlaceholderWaveform();
  void toggleSelection();
  void resetSelectionHandles();
  void onSelectionChanged();
  void resetFilterHandles();
  void onFilterChanged();
  void clearInput();

  // Playback layers and the result transport (ResultPlayback.cpp)
 public:
  int layerCount() const { return static_cast<int>(layers.size()); }
  float layerGain(int index) const { return layers.at(static_cast<std::size_t>(index)).targetGain; }
  void playResult(int card);
  void pauseResult(int card);
  void seekResult(int card, float fraction);
  void stopAllLayers();

 private:
  bool cardUsesOutputPlayer(int card) const;
  PlaybackLayer* findPlaybackLayer(const std::string& path);
  int resultIndexOfLayer(const PlaybackLayer& layer) const;
  AudioPlayback* layerPlayer(PlaybackLayer& layer);
  bool isCardLooping(int card) const;
  int countPlayingLayers();
  void updateLayerGains();
  void applyLayerVolume(PlaybackLayer& layer);
  PlaybackLayer* ensurePlaybackLayer(int card, bool addToLayers);
  void removePlaybackLayer(int index);
  void removeLayerOfPath(const std::string& path);
  void loadLayerAsync(int card, std::function<void(int)> completion);
  void onLayerLoaded(const std::string& path, int serial, bool success, const std::function<void(int)>& completion);
  void startCardPlayback(int card, bool viaOutput);
  void seekCardPlayback(int card, bool viaOutput, float fraction);
  // Readies a card's loaded layer to sound: started (from the top when restart, else only when it
  // stands stopped), looping as the card says, at the card's level. Null when the card has no player.
  AudioPlayback* engageCardLayer(int card, bool viaOutput, bool restart);
  void refreshCardTransport();
  void tickOutputTransport();
  void startOutputTransportTimer();
  void stopOutputLayerForRender();
  void toggleResultLoop(int card);
  void setResultVolume(int card, float volume);
  void toggleLayersMode();

  // Results list and export (ResultsList.cpp, ResultExport.cpp)
 public:
  void removeResult(int index);
  void undoRemoveResultNotice();
  void useResultRecipe(int index);
  void clearLibrary();
  void exportResult(int index);

 private:
  void reinsertResult(const RemovedResultEntry& entry);
  // Rows move when cards are added or removed: the saving and loading marks follow their cards.
  void refreshRowMarks();
  // Sets the row's saving mark; false when it was already so.
  bool markRowSaving(int index, bool saving);
  void reapplyResultRemoval(const RemovedResultEntry& entry);
  void restoreResultRegion(const ResultRecord& record);
  void restoreResultFilter(const ResultRecord& record);
  // why: the words for a failure ("<folder> is read-only" ...), empty when not known.
  void deliverExportDone(int result, const std::string& why, const std::string& sourcePath, std::uint64_t job);
  // Waits for every running export.
  void joinExportThreads();
  // Whether a running save writes, or a running export reads, this result file.
  bool resultFileInUse(const std::string& path) const;
  // Deletes the files of cleared results that no save or export uses any more.
  void deleteReleasedResultFiles();

  // Input preview transport (InputPreview.cpp)
 public:
  void toggleInputPreview();
  void seekInputPreview(float position);

 private:
  void keepInputInsideSelection();
  // Loads the input into its preview player with the window's volume and filter and plays it.
  void startInputPreviewPlayer();
  void tickInputTransport();
  void showInputPosition(double fraction, double seconds);
  void startInputTransportTimer();

  // Links, updates and the module self-test (LinksAndSelfTest.cpp)
 public:
  void openLink(const QString& key);
  void downloadUpdate();
  void checkForUpdatesNow();
  void runSelfTest();
  bool selfTestBusy() const { return selfTestRunning.load(); }

 private:
  // Opens the address with the desktop; when nothing could open it, a notice shows `failure`, which
  // names the folder or address so the person can go there by hand.
  void openOrTell(const QString& url, const QString& failure);
  void showSelfTestResult(int result, int moduleCount);

  // Generation internals
  bool memoryAllows(float durationMinutes);
  void startGeneration(std::function<void()> worker);
  // The workers post through the token copied on the UI thread when they were started: the
  // controller's own token may be released by the destructor while they run.
  void runAmbientGeneration(AmbientRequest request, const WeakAliveToken& token);
  void runQorGeneration(CustomRequest request, const WeakAliveToken& token);
  AppliedStaging prepareSource(const SourceRequest& request, bool& failed, const WeakAliveToken& token);
  // The staged source for a render, or nothing (the failure already posted) when staging failed or was cancelled.
  std::optional<AppliedStaging> stageForGeneration(const SourceRequest& source, const WeakAliveToken& token);
  // The engine has returned: no progress report is taken from it after this.
  void closeEngineProgress(ProgressState& progress);
  bool ensureEngineSource(const std::string& path);
  void deliverSourceFallback(bool regionWasRequested);
  void deliverGenerationFailed();
  bool endGeneratingState();
  // Leaves the generating state; false (and the failure shown) when the render failed or was cancelled.
  bool endGeneration(int result);
  void completeAmbientGeneration(AmbientCompletion completion);
  void completeCustomGeneration(CustomCompletion completion);
  void addResultCard(ResultRecord record, ui::ResultData row, float outputSeconds);

  // Result files (ResultFiles.cpp)
 public:
  // Writes the engine's output (or its source when nothing was rendered) to outputPath on a worker.
  void startResultSave(const std::string& outputPath);

 private:
  void joinSaveThread();
  // bytes: the size the file needed, to tell a disk without room.
  void deliverSaveFailed(const std::string& outputPath, std::uintmax_t bytes);
  void deliverSaveDone();
  void releasePrimaryLayer();

  // Presets and styles (PresetModels.cpp)
  void refreshStyleModel();
  void refreshPresetModel();
  void refreshCustomPresetModel();
  void refreshChainPreview();
  void refreshChainPresetLabels();
  void pushExportSettings();
  // Tells the person, once until a save works again, that a settings change could not be kept.
  void reportSettingsSave(const StoreResult& result);
  // Names at start-up the link that keeps the settings or the presets from being read and saved.
  void announceRefusedStoreLinks();
  void selectPreset(int row);
  void selectDefaultPreset();
  void selectStyle(int index);
  void markSelectedPreset(const std::string& presetId);

  // Applying presets (PresetApplication.cpp)
 public:
  void animateAmbientSliders(float chaos, float brightness, float stretch, float durationMinutes);
  void applyChainPreset(const CustomPresetDef& preset);

 private:
  void clearChainPreset();
  void onAmbientParamsEdited();
  void selectCustomPreset(int index);
  void onModeChanged(int mode);
  void editChainPreset();

  // Custom chain (ChainEditing.cpp, ChainCards.cpp, ModulePicker.cpp)
  void pushUndo(int coalesceMs);
  void commitChain();
  void restoreChainSnapshot(const ChainSnapshot& snapshot);
  void replaceChain(Chain entries);
  void addModule(const std::string& moduleId);
  void moveModule(int from, int to);
  void removeModule(int index);
  void toggleModuleBypass(int index);
  void toggleModuleExpanded(int index);
  void setModuleParam(int module, int param, float value);
  void rerollModuleSeed(int module, int param);
  void setModuleSpread(int module, float spread);
  void recomputeSpreadValues(int module);
  void clearChain();
  void rollRandomChain();
  void refreshChainCards();
  void patchParamRow(int module, int param);
  void refreshModulePicker();

  // Seeds and chain codes (SeedsAndCodes.cpp)
  void refreshChainSeedText();
  void rollSeed();
  void copySeed();
  void editSeed();
  void applySeed(const QString& text);
 public:
  // A restored recipe: writes the chain code into the chain seed text, then makes it the Custom chain
  // with its own seed. A code that does not decode leaves the chain as it was (the text keeps the code
  // either way); returns false then.
  bool applyChainCode(const std::string& code, bool force);

 private:
  // Custom presets (CustomPresets.cpp)
  void openSavePreset();
  void savePreset(const QString& name, const QString& icon, const QString& description);
  void requestDeletePreset(int index);
  void confirmDeletePreset();
  void deleteCustomPreset(int index);

  // Members, in the order the controller builds them.
  std::shared_ptr<ui::MainWindow> root;
  QPointer<QWindow> window;
  QPointer<QObject> closeFilter;
  std::unique_ptr<WindowDropTarget> dropTarget;
  NimbralEngine* engine = nullptr;
  // Owns the engine; a load worker holds a share, so a load still running at close can end safely.
  std::shared_ptr<NimbralEngine> engineShare;
  AudioPlayback outputPlayer;
  std::string currentOutputPath;
  bool primaryLayerActive = false;
  AudioPlayback inputPlayer;
  bool layersMode = false;

  QTimer inputTransportTimer;
  QTimer outputTransportTimer;
  QTimer windowSetupTimer;
  int windowTicksWithoutHandle = 0;
  int windowTicksWithHandle = 0;
  QTimer introReveal1Timer;
  QTimer introReveal2Timer;
  QTimer introOverlayTimer;
  QTimer introPhaseTimer;
  QTimer fastPulseTimer;

  std::thread backgroundThread;
  std::mutex backgroundMutex;
  std::condition_variable backgroundWake;
  BackgroundRequest pendingBackground;
  bool backgroundPending = false;
  bool backgroundStop = false;
  std::atomic<std::int64_t> backgroundSerial{0};
  BackgroundRequest lastBackground{0, 0, 1.0f, 0x8B5CF6, 0x4FD1C5};
  QTimer backgroundRedrawTimer;

  AppSettings settings;
  // This run's share of the data folder, held for the whole run.
  std::optional<DataFolderClaim> dataFolderClaim;
  // A settings change could not be saved and the person has been told; cleared by the next save that works.
  bool settingsFailureShown = false;
  std::unique_ptr<UpdateChecker> updateChecker;
  AliveToken aliveToken;
  CustomPresetStore presetStore;
  std::vector<CustomPresetDef> customPresets;
  std::string pendingDeletePresetId;

  std::string inputPath;
  std::string inputFileName;
  float inputDuration = 0.0f;
  std::vector<float> inputPeaks;
  std::optional<SampleRegion> selection;
  float selectionStartFraction = 0.0f;
  float selectionEndFraction = 1.0f;
  bool selectionEnabled = false;

  std::mutex sourceCacheMutex;
  std::string engineSourcePath;
  struct PreparedSource {
    std::string path;
    std::optional<SampleRegion> region;
    SourceFilter filter;
    bool valid = false;
  } preparedSource;
  // A byte, as the crop writer reads it between blocks.
  std::atomic<std::uint8_t> sourcePrepCancel{0};
  double filterLowHz = 0.0;
  double filterHighHz = 0.0;
  float filterLowHandle = 0.0f;
  float filterHighHandle = 1.0f;
  bool filterEnabled = false;
  bool playheadOutsideSelection = false;

  int styleIndex = 0;
  int presetIndex = -1;
  std::string lastOutputPath;
  AppliedChainPreset appliedChainPreset;
  std::string selectedCustomPresetId;
  std::optional<DreamscapeSnapshot> savedDreamscape;
  int currentMode = 0;
  bool restoringValues = false;

  Chain customChain;
  int nextInstanceId = 0;
  std::uint32_t chainHash = 0;
  UndoHistory undo;
  bool restoringSnapshot = false;
  ChainSnapshot committedChain;
  // Undo and redo of a removed result card; set by the results list.
  std::function<void(const UndoEntry&)> undoRemovedResult;
  std::function<void(const UndoEntry&)> redoRemovedResult;

  std::thread generationThread;
  std::atomic<bool> generating{false};
  std::thread loadThread;
  // Set by the worker on loadThread once it no longer reads the file or the engine.
  std::shared_ptr<std::atomic<bool>> loadDone;
  // The file to read as soon as the running load has ended (the newest import wins).
  std::optional<std::string> queuedLoadPath;
  std::atomic<int> loadSerial{0};
  QTimer loadingClockTimer;
  std::chrono::steady_clock::time_point loadStartTime;
  std::thread saveThread;
  std::shared_ptr<ProgressState> progressState;
  QTimer progressTimer;
  std::vector<std::string> resultPaths;
  std::vector<ResultRecord> resultRecords;
  std::vector<PlaybackLayer> layers;
  int playingCardIndex = -1;
  std::string pendingLayerPath;
  std::uint64_t removedNoticeId = 0;
  bool removedNoticeActive = false;
  // Exports run side by side, each on its own thread, joined when it reports or at shutdown.
  std::map<std::uint64_t, std::thread> exportThreads;
  // Files of cleared results that a save or export still used when the library was cleared.
  std::vector<std::string> releasedResultFiles;
  std::uint64_t nextExportJob = 1;
  // A release of the output player asked for while the save still reads the engine's output: the
  // output is freed when the save reports.
  bool outputReleasePending = false;
  // The result files whose export runs; each card shows "Saving…" while its file is here, wherever
  // its row moves.
  std::set<std::string> exportingPaths;
  // The running save, so an export of that file waits for a complete one.
  std::shared_ptr<SaveProgress> currentSave;
  std::optional<float> chainPresetDurationOverride;
  // The seed a chain preset's render takes in place of the chain's own (a new variant's rolled seed).
  std::optional<std::uint64_t> chainPresetSeedOverride;
  std::atomic<bool> selfTestRunning{false};
  bool returnToSelection = false;
  bool selectionTracked = false;
  std::optional<SampleRegion> lastSelection;
  std::thread selfTestThread;
  // The card of the newest playback layer, -1 without one: the card File > Export acts on.
  int lastPlayedResultIndex = -1;
  bool firstResultPending = true;
  float defaultCardVolume = 1.0f;
  std::atomic<int> layerLoadSerial{0};
  std::thread layerLoadThread;
  QTimer removedNoticeTimer;
  QTimer resultAppearTimer;
  QTimer slowPulseTimer;
  SpringSet springs;
  QTimer springTimer;
  std::uint64_t replaySeed = 0;
  std::uint64_t customSeed = 0;
  std::int64_t generationStartMs = 0;
  std::int64_t lastMemoryLogMs = 0;
  DesktopHooks desktopHooks;
  QTimer deferredWiringTimer;
};

}  // namespace nimbral
