// The main window's facade: every root property (typed, with a setter that notifies only on a real change)
// and every root callback (one handler each), shared by the controller and the QML screens.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "ui/shell/Platform.h"
#include "ui/shell/RowModels.h"

namespace nimbral::ui {

// Holds the main window's state between the program that writes it and the QML screens that bind
// to it. State flows out through properties: a getter reads a member, and a change signal makes
// bindings read it again. Requests flow back through the invoke_ methods, which serve the handlers
// stored by the on_ methods of the same names. Two things are also watched from inside:
// generatingChanged drives a timer that flips the generating pulse, while mode and content-size
// changes are compared in a queued pass before their callbacks run. Models are held by shared_ptr
// and shown to QML as plain pointers.
class MainWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window is created by the program.")

  Q_PROPERTY(nimbral::ui::Platform* platform READ platform CONSTANT)
  Q_PROPERTY(QString appVersion READ appVersion WRITE setAppVersion NOTIFY appVersionChanged)
  Q_PROPERTY(QImage backgroundImage READ backgroundImage WRITE setBackgroundImage NOTIFY backgroundImageChanged)
  Q_PROPERTY(bool diagnosticsVisible READ diagnosticsVisible WRITE setDiagnosticsVisible NOTIFY diagnosticsVisibleChanged)
  Q_PROPERTY(bool slowPulse READ slowPulse WRITE setSlowPulse NOTIFY slowPulseChanged)
  Q_PROPERTY(bool fastPulse READ fastPulse WRITE setFastPulse NOTIFY fastPulseChanged)
  Q_PROPERTY(float introOverlay READ introOverlay WRITE setIntroOverlay NOTIFY introOverlayChanged)
  Q_PROPERTY(float introLogoOpacity READ introLogoOpacity WRITE setIntroLogoOpacity NOTIFY introLogoOpacityChanged)
  Q_PROPERTY(float introLogoSize READ introLogoSize WRITE setIntroLogoSize NOTIFY introLogoSizeChanged)
  Q_PROPERTY(float introTitleOpacity READ introTitleOpacity WRITE setIntroTitleOpacity NOTIFY introTitleOpacityChanged)
  Q_PROPERTY(float introSubtitleOpacity READ introSubtitleOpacity WRITE setIntroSubtitleOpacity NOTIFY introSubtitleOpacityChanged)
  Q_PROPERTY(bool introPhase READ introPhase WRITE setIntroPhase NOTIFY introPhaseChanged)
  Q_PROPERTY(QAbstractItemModel* placeholderWaveform READ placeholderWaveformModel NOTIFY placeholderWaveformChanged)
  Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
  Q_PROPERTY(QString toastText READ toastText WRITE setToastText NOTIFY toastTextChanged)
  Q_PROPERTY(int toastKind READ toastKind WRITE setToastKind NOTIFY toastKindChanged)
  Q_PROPERTY(bool toastVisible READ toastVisible WRITE setToastVisible NOTIFY toastVisibleChanged)
  Q_PROPERTY(bool updateAvailable READ updateAvailable WRITE setUpdateAvailable NOTIFY updateAvailableChanged)
  Q_PROPERTY(QString updateVersion READ updateVersion WRITE setUpdateVersion NOTIFY updateVersionChanged)
  Q_PROPERTY(QString updateDownloadUrl READ updateDownloadUrl WRITE setUpdateDownloadUrl NOTIFY updateDownloadUrlChanged)
  Q_PROPERTY(bool updateCheckState READ updateCheckState WRITE setUpdateCheckState NOTIFY updateCheckStateChanged)
  Q_PROPERTY(QString moduleTestStatus READ moduleTestStatus WRITE setModuleTestStatus NOTIFY moduleTestStatusChanged)
  Q_PROPERTY(bool settingsOpen READ settingsOpen WRITE setSettingsOpen NOTIFY settingsOpenChanged)
  Q_PROPERTY(QString exportFormat READ exportFormat WRITE setExportFormat NOTIFY exportFormatChanged)
  Q_PROPERTY(int exportBitDepth READ exportBitDepth WRITE setExportBitDepth NOTIFY exportBitDepthChanged)
  Q_PROPERTY(bool updateRowsHidden READ updateRowsHidden WRITE setUpdateRowsHidden NOTIFY updateRowsHiddenChanged)
  Q_PROPERTY(int activeMode READ activeMode WRITE setActiveMode NOTIFY activeModeChanged)
  Q_PROPERTY(int dreamscapeTab READ dreamscapeTab WRITE setDreamscapeTab NOTIFY dreamscapeTabChanged)
  Q_PROPERTY(float chaos READ chaos WRITE setChaos NOTIFY chaosChanged)
  Q_PROPERTY(float brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
  Q_PROPERTY(float stretchIntensity READ stretchIntensity WRITE setStretchIntensity NOTIFY stretchIntensityChanged)
  Q_PROPERTY(float targetDuration READ targetDuration WRITE setTargetDuration NOTIFY targetDurationChanged)
  Q_PROPERTY(QString stretchLabel READ stretchLabel WRITE setStretchLabel NOTIFY stretchLabelChanged)
  Q_PROPERTY(QString stretchUnit READ stretchUnit WRITE setStretchUnit NOTIFY stretchUnitChanged)
  Q_PROPERTY(QString seedText READ seedText WRITE setSeedText NOTIFY seedTextChanged)
  Q_PROPERTY(QAbstractItemModel* presets READ presetsModel NOTIFY presetsChanged)
  Q_PROPERTY(QAbstractItemModel* styles READ stylesModel NOTIFY stylesChanged)
  Q_PROPERTY(QAbstractItemModel* customPresets READ customPresetsModel NOTIFY customPresetsChanged)
  Q_PROPERTY(int customPresetCount READ customPresetCount WRITE setCustomPresetCount NOTIFY customPresetCountChanged)
  Q_PROPERTY(bool randomChainStyle READ randomChainStyle WRITE setRandomChainStyle NOTIFY randomChainStyleChanged)
  Q_PROPERTY(QString chainPresetId READ chainPresetId WRITE setChainPresetId NOTIFY chainPresetIdChanged)
  Q_PROPERTY(QString chainPresetName READ chainPresetName WRITE setChainPresetName NOTIFY chainPresetNameChanged)
  Q_PROPERTY(QString chainPresetSeed READ chainPresetSeed WRITE setChainPresetSeed NOTIFY chainPresetSeedChanged)
  Q_PROPERTY(int chainPresetModuleCount READ chainPresetModuleCount WRITE setChainPresetModuleCount NOTIFY chainPresetModuleCountChanged)
  Q_PROPERTY(QAbstractItemModel* chainPresetPreview READ chainPresetPreviewModel NOTIFY chainPresetPreviewChanged)
  Q_PROPERTY(QAbstractItemModel* chainItems READ chainItemsModel NOTIFY chainItemsChanged)
  Q_PROPERTY(QAbstractItemModel* chainItemParams READ chainItemParamsModel NOTIFY chainItemParamsChanged)
  Q_PROPERTY(bool chainNeedsSource READ chainNeedsSource WRITE setChainNeedsSource NOTIFY chainNeedsSourceChanged)
  Q_PROPERTY(bool chainHasSource READ chainHasSource WRITE setChainHasSource NOTIFY chainHasSourceChanged)
  Q_PROPERTY(QString chainSourceModule READ chainSourceModule WRITE setChainSourceModule NOTIFY chainSourceModuleChanged)
  Q_PROPERTY(QString chainSeedText READ chainSeedText WRITE setChainSeedText NOTIFY chainSeedTextChanged)
  Q_PROPERTY(float customDuration READ customDuration WRITE setCustomDuration NOTIFY customDurationChanged)
  Q_PROPERTY(QString moduleSearchText READ moduleSearchText WRITE setModuleSearchText NOTIFY moduleSearchTextChanged)
  Q_PROPERTY(QAbstractItemModel* moduleCatalogEntries READ moduleCatalogEntriesModel NOTIFY moduleCatalogEntriesChanged)
  Q_PROPERTY(QAbstractItemModel* moduleCatalogRows READ moduleCatalogRowsModel NOTIFY moduleCatalogRowsChanged)
  Q_PROPERTY(bool modulePickerOpen READ modulePickerOpen WRITE setModulePickerOpen NOTIFY modulePickerOpenChanged)
  Q_PROPERTY(bool dragHovering READ dragHovering WRITE setDragHovering NOTIFY dragHoveringChanged)
  Q_PROPERTY(bool inputLoaded READ inputLoaded WRITE setInputLoaded NOTIFY inputLoadedChanged)
  Q_PROPERTY(bool inputLoading READ inputLoading WRITE setInputLoading NOTIFY inputLoadingChanged)
  Q_PROPERTY(QString inputFileName READ inputFileName WRITE setInputFileName NOTIFY inputFileNameChanged)
  Q_PROPERTY(QString inputDurationText READ inputDurationText WRITE setInputDurationText NOTIFY inputDurationTextChanged)
  Q_PROPERTY(QString inputPositionText READ inputPositionText WRITE setInputPositionText NOTIFY inputPositionTextChanged)
  Q_PROPERTY(float inputPosition READ inputPosition WRITE setInputPosition NOTIFY inputPositionChanged)
  Q_PROPERTY(float inputVolume READ inputVolume WRITE setInputVolume NOTIFY inputVolumeChanged)
  Q_PROPERTY(QAbstractItemModel* inputWaveform READ inputWaveformModel NOTIFY inputWaveformChanged)
  Q_PROPERTY(float inputWaveProgress READ inputWaveProgress WRITE setInputWaveProgress NOTIFY inputWaveProgressChanged)
  Q_PROPERTY(bool inputPreviewPlaying READ inputPreviewPlaying WRITE setInputPreviewPlaying NOTIFY inputPreviewPlayingChanged)
  Q_PROPERTY(float loadingElapsed READ loadingElapsed WRITE setLoadingElapsed NOTIFY loadingElapsedChanged)
  Q_PROPERTY(bool selectionEnabled READ selectionEnabled WRITE setSelectionEnabled NOTIFY selectionEnabledChanged)
  Q_PROPERTY(bool selectionEmpty READ selectionEmpty WRITE setSelectionEmpty NOTIFY selectionEmptyChanged)
  Q_PROPERTY(float selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionStartChanged)
  Q_PROPERTY(float selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionEndChanged)
  Q_PROPERTY(float selectionMinSpan READ selectionMinSpan WRITE setSelectionMinSpan NOTIFY selectionMinSpanChanged)
  Q_PROPERTY(QString selectionRangeText READ selectionRangeText WRITE setSelectionRangeText NOTIFY selectionRangeTextChanged)
  Q_PROPERTY(QString selectionLengthText READ selectionLengthText WRITE setSelectionLengthText NOTIFY selectionLengthTextChanged)
  Q_PROPERTY(bool filterEnabled READ filterEnabled WRITE setFilterEnabled NOTIFY filterEnabledChanged)
  Q_PROPERTY(bool filterBypassed READ filterBypassed WRITE setFilterBypassed NOTIFY filterBypassedChanged)
  Q_PROPERTY(float filterLow READ filterLow WRITE setFilterLow NOTIFY filterLowChanged)
  Q_PROPERTY(float filterHigh READ filterHigh WRITE setFilterHigh NOTIFY filterHighChanged)
  Q_PROPERTY(QString filterRangeText READ filterRangeText WRITE setFilterRangeText NOTIFY filterRangeTextChanged)
  Q_PROPERTY(bool generatingPulse READ generatingPulse WRITE setGeneratingPulse NOTIFY generatingPulseChanged)
  Q_PROPERTY(bool generating READ generating WRITE setGenerating NOTIFY generatingChanged)
  Q_PROPERTY(float generationProgress READ generationProgress WRITE setGenerationProgress NOTIFY generationProgressChanged)
  Q_PROPERTY(QString generationStage READ generationStage WRITE setGenerationStage NOTIFY generationStageChanged)
  Q_PROPERTY(QAbstractItemModel* results READ resultsModel NOTIFY resultsChanged)
  Q_PROPERTY(int resultCount READ resultCount WRITE setResultCount NOTIFY resultCountChanged)
  Q_PROPERTY(int libraryEntryCount READ libraryEntryCount WRITE setLibraryEntryCount NOTIFY libraryEntryCountChanged)
  Q_PROPERTY(float resultAppearProgress READ resultAppearProgress WRITE setResultAppearProgress NOTIFY resultAppearProgressChanged)
  Q_PROPERTY(float resultWaveProgress READ resultWaveProgress WRITE setResultWaveProgress NOTIFY resultWaveProgressChanged)
  Q_PROPERTY(bool resultPlaying READ resultPlaying WRITE setResultPlaying NOTIFY resultPlayingChanged)
  Q_PROPERTY(int playingResultIndex READ playingResultIndex WRITE setPlayingResultIndex NOTIFY playingResultIndexChanged)
  Q_PROPERTY(int playingLayerCount READ playingLayerCount WRITE setPlayingLayerCount NOTIFY playingLayerCountChanged)
  // The last card that was started is paused (its play button shows "play" again).
  Q_PROPERTY(bool resultPaused READ resultPaused WRITE setResultPaused NOTIFY resultPausedChanged)
  Q_PROPERTY(bool layersMode READ layersMode WRITE setLayersMode NOTIFY layersModeChanged)
  Q_PROPERTY(int loadingResultIndex READ loadingResultIndex WRITE setLoadingResultIndex NOTIFY loadingResultIndexChanged)
  Q_PROPERTY(float outputPosition READ outputPosition WRITE setOutputPosition NOTIFY outputPositionChanged)
  Q_PROPERTY(QString outputPositionText READ outputPositionText WRITE setOutputPositionText NOTIFY outputPositionTextChanged)
  Q_PROPERTY(bool resultRemovedNotice READ resultRemovedNotice WRITE setResultRemovedNotice NOTIFY resultRemovedNoticeChanged)
  Q_PROPERTY(float masterVolume READ masterVolume WRITE setMasterVolume NOTIFY masterVolumeChanged)
  Q_PROPERTY(bool volumePopoverOpen READ volumePopoverOpen WRITE setVolumePopoverOpen NOTIFY volumePopoverOpenChanged)
  Q_PROPERTY(bool savePresetDialogOpen READ savePresetDialogOpen WRITE setSavePresetDialogOpen NOTIFY savePresetDialogOpenChanged)
  Q_PROPERTY(QString savePresetName READ savePresetName WRITE setSavePresetName NOTIFY savePresetNameChanged)
  Q_PROPERTY(QString savePresetIcon READ savePresetIcon WRITE setSavePresetIcon NOTIFY savePresetIconChanged)
  Q_PROPERTY(QString savePresetDescription READ savePresetDescription WRITE setSavePresetDescription NOTIFY savePresetDescriptionChanged)
  Q_PROPERTY(QAbstractItemModel* savePresetChain READ savePresetChainModel NOTIFY savePresetChainChanged)
  Q_PROPERTY(float savePresetDuration READ savePresetDuration WRITE setSavePresetDuration NOTIFY savePresetDurationChanged)
  Q_PROPERTY(int savePresetModuleCount READ savePresetModuleCount WRITE setSavePresetModuleCount NOTIFY savePresetModuleCountChanged)
  Q_PROPERTY(QColor savePresetColorA READ savePresetColorA WRITE setSavePresetColorA NOTIFY savePresetColorAChanged)
  Q_PROPERTY(QColor savePresetColorB READ savePresetColorB WRITE setSavePresetColorB NOTIFY savePresetColorBChanged)
  Q_PROPERTY(QString savePresetStyleId READ savePresetStyleId WRITE setSavePresetStyleId NOTIFY savePresetStyleIdChanged)
  Q_PROPERTY(bool savePresetIsCustom READ savePresetIsCustom WRITE setSavePresetIsCustom NOTIFY savePresetIsCustomChanged)
  Q_PROPERTY(bool deletePresetDialogOpen READ deletePresetDialogOpen WRITE setDeletePresetDialogOpen NOTIFY deletePresetDialogOpenChanged)
  Q_PROPERTY(QString deletePresetName READ deletePresetName WRITE setDeletePresetName NOTIFY deletePresetNameChanged)
  Q_PROPERTY(bool seedDialogOpen READ seedDialogOpen WRITE setSeedDialogOpen NOTIFY seedDialogOpenChanged)
  Q_PROPERTY(QString seedDialogCode READ seedDialogCode WRITE setSeedDialogCode NOTIFY seedDialogCodeChanged)
  Q_PROPERTY(QString seedError READ seedError WRITE setSeedError NOTIFY seedErrorChanged)

 public:
  // Creates the Platform as a child object and makes the connections the timer and the tracker
  // depend on: generatingChanged calls trackGenerating, activeModeChanged calls
  // scheduleTrackerPass, and a timer tick passes the negated pulse to setGeneratingPulse. The
  // timer is set to repeat at 1200 ms but isn't started here, because m_generating begins false.
  // The starting mode is copied into m_seenActiveMode, so it isn't reported as a change.
  explicit MainWindow(QObject* parent = nullptr);
  // Defaulted in the source file. The shared_ptr members release the models, so one that the
  // program still holds a reference to lives on. The Platform goes with the window as its QObject
  // child, which is why nothing here deletes it.
  ~MainWindow() override;

  // The per-window globals; the two flags are written through the window like every other property.
  Platform* platform() const { return m_platform; }
  // These four forward to the Platform, so the window keeps no second copy of the two flags that
  // could drift from it. They have no property of their own on the window: QML reaches the
  // Platform object through the platform property.
  bool uiReady() const { return m_platform->uiReady(); }
  void setUiReady(bool value) { m_platform->setUiReady(value); }
  bool reduceMotion() const { return m_platform->reduceMotion(); }
  void setReduceMotion(bool value) { m_platform->setReduceMotion(value); }

  // The getters return strings, images and colours by value. QString and QImage share their data
  // until one copy is written to, so a read is cheap, and a caller that edits its copy doesn't
  // alter the window's state.
  QString appVersion() const { return m_appVersion; }
  QImage backgroundImage() const { return m_backgroundImage; }
  bool diagnosticsVisible() const { return m_diagnosticsVisible; }
  bool slowPulse() const { return m_slowPulse; }
  bool fastPulse() const { return m_fastPulse; }
  float introOverlay() const { return m_introOverlay; }
  float introLogoOpacity() const { return m_introLogoOpacity; }
  float introLogoSize() const { return m_introLogoSize; }
  float introTitleOpacity() const { return m_introTitleOpacity; }
  float introSubtitleOpacity() const { return m_introSubtitleOpacity; }
  bool introPhase() const { return m_introPhase; }
  // Model properties come with two getters. This one gives C++ callers a shared_ptr, so the model
  // they hold survives a later replacement in the window; the one below gives QML the base-class
  // pointer that its views accept.
  std::shared_ptr<FloatListModel> placeholderWaveform() const { return m_placeholderWaveform; }
  // The pointer is borrowed: it stays good only while the window or another holder keeps the
  // shared_ptr. The property has no WRITE, so QML can't assign another model. Replacing one is
  // left to C++, and the NOTIFY signal is what tells a view to let go of the old pointer and read
  // the new one.
  QAbstractItemModel* placeholderWaveformModel() const { return m_placeholderWaveform.get(); }
  QString statusMessage() const { return m_statusMessage; }
  QString toastText() const { return m_toastText; }
  int toastKind() const { return m_toastKind; }
  bool toastVisible() const { return m_toastVisible; }
  bool updateAvailable() const { return m_updateAvailable; }
  QString updateVersion() const { return m_updateVersion; }
  QString updateDownloadUrl() const { return m_updateDownloadUrl; }
  bool updateCheckState() const { return m_updateCheckState; }
  QString moduleTestStatus() const { return m_moduleTestStatus; }
  // Ctrl+, toggles this flag, and Escape looks at it before the other flags: with the settings and
  // the seed dialog both open, the first Escape closes the settings and the second closes the
  // dialog.
  bool settingsOpen() const { return m_settingsOpen; }
  QString exportFormat() const { return m_exportFormat; }
  int exportBitDepth() const { return m_exportBitDepth; }
  bool updateRowsHidden() const { return m_updateRowsHidden; }
  // Ctrl+1 sets 0 and Ctrl+2 sets 1. Ctrl+Enter tests only for zero, so mode 0 invokes
  // generate_dreamscape and a nonzero value, be it 1 or 2, invokes generate_custom. A newly added
  // mode would take the custom path until handleShortcutKey is taught about it.
  int activeMode() const { return m_activeMode; }
  int dreamscapeTab() const { return m_dreamscapeTab; }
  float chaos() const { return m_chaos; }
  float brightness() const { return m_brightness; }
  float stretchIntensity() const { return m_stretchIntensity; }
  float targetDuration() const { return m_targetDuration; }
  QString stretchLabel() const { return m_stretchLabel; }
  QString stretchUnit() const { return m_stretchUnit; }
  QString seedText() const { return m_seedText; }
  std::shared_ptr<PresetModel> presets() const { return m_presets; }
  QAbstractItemModel* presetsModel() const { return m_presets.get(); }
  std::shared_ptr<StyleModel> styles() const { return m_styles; }
  QAbstractItemModel* stylesModel() const { return m_styles.get(); }
  std::shared_ptr<CustomPresetModel> customPresets() const { return m_customPresets; }
  QAbstractItemModel* customPresetsModel() const { return m_customPresets.get(); }
  // A stored number, not read from m_customPresets: a row added to the model doesn't show up in
  // this getter by itself. The getters for resultCount, chainPresetModuleCount and
  // savePresetModuleCount also return a stored number, so counts and rows have to be kept in step
  // by whoever writes them.
  int customPresetCount() const { return m_customPresetCount; }
  bool randomChainStyle() const { return m_randomChainStyle; }
  QString chainPresetId() const { return m_chainPresetId; }
  QString chainPresetName() const { return m_chainPresetName; }
  QString chainPresetSeed() const { return m_chainPresetSeed; }
  int chainPresetModuleCount() const { return m_chainPresetModuleCount; }
  std::shared_ptr<ChainPreviewModel> chainPresetPreview() const { return m_chainPresetPreview; }
  QAbstractItemModel* chainPresetPreviewModel() const { return m_chainPresetPreview.get(); }
  std::shared_ptr<ChainItemModel> chainItems() const { return m_chainItems; }
  QAbstractItemModel* chainItemsModel() const { return m_chainItems.get(); }
  // A model whose rows are themselves pointers to parameter models. moduleParamsAt fetches one
  // with rowAt and returns null when there is no such row or the row holds an empty pointer, so a
  // caller in QML has to accept null.
  std::shared_ptr<ChainItemParamsModel> chainItemParams() const { return m_chainItemParams; }
  QAbstractItemModel* chainItemParamsModel() const { return m_chainItemParams.get(); }
  bool chainNeedsSource() const { return m_chainNeedsSource; }
  bool chainHasSource() const { return m_chainHasSource; }
  QString chainSourceModule() const { return m_chainSourceModule; }
  QString chainSeedText() const { return m_chainSeedText; }
  float customDuration() const { return m_customDuration; }
  QString moduleSearchText() const { return m_moduleSearchText; }
  std::shared_ptr<ModuleCatalogEntryModel> moduleCatalogEntries() const { return m_moduleCatalogEntries; }
  QAbstractItemModel* moduleCatalogEntriesModel() const { return m_moduleCatalogEntries.get(); }
  std::shared_ptr<ModuleCatalogRowModel> moduleCatalogRows() const { return m_moduleCatalogRows; }
  QAbstractItemModel* moduleCatalogRowsModel() const { return m_moduleCatalogRows.get(); }
  // While this is true, Ctrl+T and Ctrl+F are taken before the input state is tested, so they
  // return true even with no input loaded. Ctrl+O, Ctrl+Enter, Ctrl+1, Ctrl+2 and Ctrl+, don't
  // look at this flag and keep working over the picker.
  bool modulePickerOpen() const { return m_modulePickerOpen; }
  bool dragHovering() const { return m_dragHovering; }
  // With the picker closed, Ctrl+T and Ctrl+F need this true and both inputLoading and generating
  // false. With a file loaded but a generation running, handleShortcutKey returns false for them,
  // so the keys travel on and aren't swallowed.
  bool inputLoaded() const { return m_inputLoaded; }
  bool inputLoading() const { return m_inputLoading; }
  QString inputFileName() const { return m_inputFileName; }
  QString inputDurationText() const { return m_inputDurationText; }
  // The text is stored, not formatted from inputPosition on reading. The two have separate
  // signals, so a binding that uses both may for a moment see a new number beside the old text.
  QString inputPositionText() const { return m_inputPositionText; }
  float inputPosition() const { return m_inputPosition; }
  float inputVolume() const { return m_inputVolume; }
  std::shared_ptr<FloatListModel> inputWaveform() const { return m_inputWaveform; }
  QAbstractItemModel* inputWaveformModel() const { return m_inputWaveform.get(); }
  float inputWaveProgress() const { return m_inputWaveProgress; }
  bool inputPreviewPlaying() const { return m_inputPreviewPlaying; }
  float loadingElapsed() const { return m_loadingElapsed; }
  // Escape considers the selection before the filter. With both enabled, no dialog or picker open
  // and no generation running, the first Escape invokes toggle_selection; once the handler has
  // cleared this flag, the next one reaches toggle_filter. During a generation neither is invoked
  // and the key is rejected.
  bool selectionEnabled() const { return m_selectionEnabled; }
  bool selectionEmpty() const { return m_selectionEmpty; }
  float selectionStart() const { return m_selectionStart; }
  float selectionEnd() const { return m_selectionEnd; }
  float selectionMinSpan() const { return m_selectionMinSpan; }
  QString selectionRangeText() const { return m_selectionRangeText; }
  QString selectionLengthText() const { return m_selectionLengthText; }
  bool filterEnabled() const { return m_filterEnabled; }
  bool filterBypassed() const { return m_filterBypassed; }
  float filterLow() const { return m_filterLow; }
  float filterHigh() const { return m_filterHigh; }
  QString filterRangeText() const { return m_filterRangeText; }
  // Flips on each tick of m_generatingTimer: starting from false, it is true at 1200 ms and false
  // again at 2400 ms, so a full cycle takes 2.4 seconds. trackGenerating stops the timer without
  // writing the pulse, which then keeps the value of the last tick.
  bool generatingPulse() const { return m_generatingPulse; }
  bool generating() const { return m_generating; }
  float generationProgress() const { return m_generationProgress; }
  QString generationStage() const { return m_generationStage; }
  std::shared_ptr<ResultModel> results() const { return m_results; }
  QAbstractItemModel* resultsModel() const { return m_results.get(); }
  int resultCount() const { return m_resultCount; }
  int libraryEntryCount() const { return m_libraryEntryCount; }
  float resultAppearProgress() const { return m_resultAppearProgress; }
  float resultWaveProgress() const { return m_resultWaveProgress; }
  bool resultPlaying() const { return m_resultPlaying; }
  int playingResultIndex() const { return m_playingResultIndex; }
  int playingLayerCount() const { return m_playingLayerCount; }
  bool resultPaused() const { return m_resultPaused; }
  bool layersMode() const { return m_layersMode; }
  int loadingResultIndex() const { return m_loadingResultIndex; }
  float outputPosition() const { return m_outputPosition; }
  QString outputPositionText() const { return m_outputPositionText; }
  bool resultRemovedNotice() const { return m_resultRemovedNotice; }
  float masterVolume() const { return m_masterVolume; }
  bool volumePopoverOpen() const { return m_volumePopoverOpen; }
  // While this or deletePresetDialogOpen is true, Escape returns true but changes nothing, which
  // keeps it from the picker, selection and filter steps that follow. The settings and the seed
  // dialog are tested earlier, so those still close.
  bool savePresetDialogOpen() const { return m_savePresetDialogOpen; }
  QString savePresetName() const { return m_savePresetName; }
  QString savePresetIcon() const { return m_savePresetIcon; }
  QString savePresetDescription() const { return m_savePresetDescription; }
  std::shared_ptr<ChainPreviewModel> savePresetChain() const { return m_savePresetChain; }
  QAbstractItemModel* savePresetChainModel() const { return m_savePresetChain.get(); }
  float savePresetDuration() const { return m_savePresetDuration; }
  int savePresetModuleCount() const { return m_savePresetModuleCount; }
  QColor savePresetColorA() const { return m_savePresetColorA; }
  QColor savePresetColorB() const { return m_savePresetColorB; }
  QString savePresetStyleId() const { return m_savePresetStyleId; }
  bool savePresetIsCustom() const { return m_savePresetIsCustom; }
  bool deletePresetDialogOpen() const { return m_deletePresetDialogOpen; }
  QString deletePresetName() const { return m_deletePresetName; }
  // Escape closes this dialog and clears seedError in the same step, so an old message isn't
  // waiting when the dialog opens again. That path leaves seedDialogCode as it was.
  bool seedDialogOpen() const { return m_seedDialogOpen; }
  QString seedDialogCode() const { return m_seedDialogCode; }
  QString seedError() const { return m_seedError; }

  // Program code and QML write a property through the same setter, so a binding follows a change
  // from either side. Assigning a member directly inside the class would skip the signal and leave
  // bindings showing the old value.
  void setAppVersion(const QString& value);
  // An ImageView bound to this image compares the incoming one with its own before it repaints.
  // QImage compares quickly when both share the same data but may otherwise look at the pixels, so
  // a separate copy with equal content costs a comparison and causes no repaint.
  void setBackgroundImage(const QImage& value);
  void setDiagnosticsVisible(bool value);
  void setSlowPulse(bool value);
  void setFastPulse(bool value);
  void setIntroOverlay(float value);
  void setIntroLogoOpacity(float value);
  void setIntroLogoSize(float value);
  void setIntroTitleOpacity(float value);
  void setIntroSubtitleOpacity(float value);
  void setIntroPhase(bool value);
  // The model setters take the shared_ptr by value, so a caller may move its reference in, or keep
  // a copy and go on working with the same model. Row edits inside a model are a matter for the
  // model's own row signals; the property's signal stands for a different model object.
  void setPlaceholderWaveform(std::shared_ptr<FloatListModel> model);
  void setStatusMessage(const QString& value);
  void setToastText(const QString& value);
  void setToastKind(int value);
  void setToastVisible(bool value);
  void setUpdateAvailable(bool value);
  void setUpdateVersion(const QString& value);
  void setUpdateDownloadUrl(const QString& value);
  void setUpdateCheckState(bool value);
  void setModuleTestStatus(const QString& value);
  void setSettingsOpen(bool value);
  void setExportFormat(const QString& value);
  void setExportBitDepth(int value);
  void setUpdateRowsHidden(bool value);
  // The change signal only queues a tracker pass; the mode handler isn't called from within this
  // setter. Code that sets the mode and depends on what the handler does must wait until the event
  // loop has run. The handler then gets the mode held at that time, not each one set in between.
  void setActiveMode(int value);
  void setDreamscapeTab(int value);
  void setChaos(float value);
  void setBrightness(float value);
  void setStretchIntensity(float value);
  void setTargetDuration(float value);
  void setStretchLabel(const QString& value);
  void setStretchUnit(const QString& value);
  void setSeedText(const QString& value);
  void setPresets(std::shared_ptr<PresetModel> model);
  void setStyles(std::shared_ptr<StyleModel> model);
  void setCustomPresets(std::shared_ptr<CustomPresetModel> model);
  void setCustomPresetCount(int value);
  void setRandomChainStyle(bool value);
  void setChainPresetId(const QString& value);
  void setChainPresetName(const QString& value);
  void setChainPresetSeed(const QString& value);
  void setChainPresetModuleCount(int value);
  void setChainPresetPreview(std::shared_ptr<ChainPreviewModel> model);
  void setChainItems(std::shared_ptr<ChainItemModel> model);
  // Needs a non-null model, because moduleParamsAt calls rowAt through the stored pointer without
  // testing it. An empty chain is a model with no rows, not a missing model.
  void setChainItemParams(std::shared_ptr<ChainItemParamsModel> model);
  void setChainNeedsSource(bool value);
  void setChainHasSource(bool value);
  void setChainSourceModule(const QString& value);
  void setChainSeedText(const QString& value);
  void setCustomDuration(float value);
  void setModuleSearchText(const QString& value);
  void setModuleCatalogEntries(std::shared_ptr<ModuleCatalogEntryModel> model);
  void setModuleCatalogRows(std::shared_ptr<ModuleCatalogRowModel> model);
  void setModulePickerOpen(bool value);
  void setDragHovering(bool value);
  void setInputLoaded(bool value);
  void setInputLoading(bool value);
  void setInputFileName(const QString& value);
  void setInputDurationText(const QString& value);
  void setInputPositionText(const QString& value);
  void setInputPosition(float value);
  void setInputVolume(float value);
  void setInputWaveform(std::shared_ptr<FloatListModel> model);
  void setInputWaveProgress(float value);
  void setInputPreviewPlaying(bool value);
  void setLoadingElapsed(float value);
  void setSelectionEnabled(bool value);
  void setSelectionEmpty(bool value);
  void setSelectionStart(float value);
  void setSelectionEnd(float value);
  void setSelectionMinSpan(float value);
  void setSelectionRangeText(const QString& value);
  void setSelectionLengthText(const QString& value);
  void setFilterEnabled(bool value);
  void setFilterBypassed(bool value);
  void setFilterLow(float value);
  void setFilterHigh(float value);
  void setFilterRangeText(const QString& value);
  // Can be called from outside too, but while a generation runs the timer passes in the negation
  // of the current pulse. A value set from elsewhere therefore lasts until the next tick, 1200 ms
  // at the longest.
  void setGeneratingPulse(bool value);
  // Callers don't start or stop the pulse timer themselves: generatingChanged reaches
  // trackGenerating, which reads m_generating to decide. The member therefore has to hold the new
  // value before the signal is emitted.
  void setGenerating(bool value);
  void setGenerationProgress(float value);
  void setGenerationStage(const QString& value);
  void setResults(std::shared_ptr<ResultModel> model);
  void setResultCount(int value);
  void setLibraryEntryCount(int value);
  void setResultAppearProgress(float value);
  void setResultWaveProgress(float value);
  void setResultPlaying(bool value);
  void setPlayingResultIndex(int value);
  void setPlayingLayerCount(int value);
  // An equal value returns early, so setting true twice emits one signal, and a QML handler that
  // writes the same value back can't start a loop. The member is stored before the emit because
  // directly connected slots run inside it and read the new value through resultPaused().
  void setResultPaused(bool value) {
    if (m_resultPaused == value) return;
    m_resultPaused = value;
    emit resultPausedChanged();
  }
  void setLayersMode(bool value);
  void setLoadingResultIndex(int value);
  void setOutputPosition(float value);
  void setOutputPositionText(const QString& value);
  void setResultRemovedNotice(bool value);
  void setMasterVolume(float value);
  void setVolumePopoverOpen(bool value);
  void setSavePresetDialogOpen(bool value);
  void setSavePresetName(const QString& value);
  void setSavePresetIcon(const QString& value);
  void setSavePresetDescription(const QString& value);
  void setSavePresetChain(std::shared_ptr<ChainPreviewModel> model);
  void setSavePresetDuration(float value);
  void setSavePresetModuleCount(int value);
  void setSavePresetColorA(const QColor& value);
  void setSavePresetColorB(const QColor& value);
  void setSavePresetStyleId(const QString& value);
  void setSavePresetIsCustom(bool value);
  void setDeletePresetDialogOpen(bool value);
  void setDeletePresetName(const QString& value);
  void setSeedDialogOpen(bool value);
  void setSeedDialogCode(const QString& value);
  void setSeedError(const QString& value);

  // One handler per callback; connecting a new one replaces the previous handler.
  void on_request_background_redraw(std::function<void()> handler) { m_on_request_background_redraw = std::move(handler); }
  // The handler is moved into its member, so the window owns it and what it captured until it is
  // replaced or the window is destroyed. Objects captured by pointer or reference must live that
  // long. Passing nullptr leaves the callback without a handler. std::function needs a copyable
  // target, so a lambda that captures a unique_ptr won't compile.
  void on_check_for_updates(std::function<void()> handler) { m_on_check_for_updates = std::move(handler); }
  void on_toggle_export_bit_depth(std::function<void()> handler) { m_on_toggle_export_bit_depth = std::move(handler); }
  void on_cycle_export_format(std::function<void()> handler) { m_on_cycle_export_format = std::move(handler); }
  void on_open_link(std::function<void(QString)> handler) { m_on_open_link = std::move(handler); }
  void on_test_all_modules(std::function<void()> handler) { m_on_test_all_modules = std::move(handler); }
  void on_dismiss_update(std::function<void()> handler) { m_on_dismiss_update = std::move(handler); }
  void on_download_update(std::function<void()> handler) { m_on_download_update = std::move(handler); }
  void on_show_about(std::function<void()> handler) { m_on_show_about = std::move(handler); }
  void on_export_current(std::function<void()> handler) { m_on_export_current = std::move(handler); }
  void on_generate(std::function<void()> handler) { m_on_generate = std::move(handler); }
  void on_generate_new_variant(std::function<void()> handler) { m_on_generate_new_variant = std::move(handler); }
  void on_set_mode(std::function<void(int)> handler) { m_on_set_mode = std::move(handler); }
  void on_open_audio_file(std::function<void()> handler) { m_on_open_audio_file = std::move(handler); }
  void on_redo(std::function<void()> handler) { m_on_redo = std::move(handler); }
  void on_show_settings(std::function<void()> handler) { m_on_show_settings = std::move(handler); }
  void on_undo(std::function<void()> handler) { m_on_undo = std::move(handler); }
  // Runs from the queued pass, outside the call stack of setActiveMode, and gets the mode already
  // in force. The handler may call setActiveMode itself: that queues one more pass, and the
  // exchange ends as soon as a pass finds the mode unchanged.
  void on_mode_changed(std::function<void(int)> handler) { m_on_mode_changed = std::move(handler); }
  void on_ambient_params_edited(std::function<void()> handler) { m_on_ambient_params_edited = std::move(handler); }
  void on_dreamscape_panel_event(std::function<void()> handler) { m_on_dreamscape_panel_event = std::move(handler); }
  void on_clear_chain_preset(std::function<void()> handler) { m_on_clear_chain_preset = std::move(handler); }
  void on_select_custom_preset(std::function<void(int)> handler) { m_on_select_custom_preset = std::move(handler); }
  void on_edit_chain_preset(std::function<void()> handler) { m_on_edit_chain_preset = std::move(handler); }
  void on_select_preset(std::function<void(int)> handler) { m_on_select_preset = std::move(handler); }
  void on_select_style(std::function<void(int)> handler) { m_on_select_style = std::move(handler); }
  void on_module_search_edited(std::function<void()> handler) { m_on_module_search_edited = std::move(handler); }
  void on_copy_seed(std::function<void()> handler) { m_on_copy_seed = std::move(handler); }
  void on_add_module(std::function<void(QString)> handler) { m_on_add_module = std::move(handler); }
  void on_move_module(std::function<void(int, int)> handler) { m_on_move_module = std::move(handler); }
  // The arguments are the module, the parameter and the value, in the order
  // invoke_set_module_param declares. The two ints can't be told apart by type, so a handler that
  // swaps them still compiles; the same holds for move_module with its from and to.
  void on_set_module_param(std::function<void(int, int, float)> handler) { m_on_set_module_param = std::move(handler); }
  void on_remove_module(std::function<void(int)> handler) { m_on_remove_module = std::move(handler); }
  void on_reroll_module_seed(std::function<void(int, int)> handler) { m_on_reroll_module_seed = std::move(handler); }
  void on_roll_random_chain(std::function<void()> handler) { m_on_roll_random_chain = std::move(handler); }
  void on_clear_chain(std::function<void()> handler) { m_on_clear_chain = std::move(handler); }
  void on_reroll_random_chain(std::function<void()> handler) { m_on_reroll_random_chain = std::move(handler); }
  void on_set_module_amount(std::function<void(int, float)> handler) { m_on_set_module_amount = std::move(handler); }
  void on_toggle_module_bypass(std::function<void(int)> handler) { m_on_toggle_module_bypass = std::move(handler); }
  void on_toggle_module_expanded(std::function<void(int)> handler) { m_on_toggle_module_expanded = std::move(handler); }
  void on_clear_input(std::function<void()> handler) { m_on_clear_input = std::move(handler); }
  void on_reset_filter(std::function<void()> handler) { m_on_reset_filter = std::move(handler); }
  void on_filter_changed(std::function<void()> handler) { m_on_filter_changed = std::move(handler); }
  void on_toggle_filter(std::function<void()> handler) { m_on_toggle_filter = std::move(handler); }
  void on_toggle_input_preview(std::function<void()> handler) { m_on_toggle_input_preview = std::move(handler); }
  void on_seek_input_preview(std::function<void(float)> handler) { m_on_seek_input_preview = std::move(handler); }
  void on_input_volume_changed(std::function<void(float)> handler) { m_on_input_volume_changed = std::move(handler); }
  // Ctrl+O invokes this without testing the input or generation state, so the handler must cope
  // with being called while a file is loading or a generation is running.
  void on_import_audio(std::function<void()> handler) { m_on_import_audio = std::move(handler); }
  void on_reset_selection(std::function<void()> handler) { m_on_reset_selection = std::move(handler); }
  void on_selection_changed(std::function<void()> handler) { m_on_selection_changed = std::move(handler); }
  void on_toggle_selection(std::function<void()> handler) { m_on_toggle_selection = std::move(handler); }
  void on_cancel_generation(std::function<void()> handler) { m_on_cancel_generation = std::move(handler); }
  // Ctrl with either Enter key invokes this or generate_custom without looking at generating or
  // inputLoaded. It is up to the handler to decide what a second press during a running generation
  // does.
  void on_generate_dreamscape(std::function<void()> handler) { m_on_generate_dreamscape = std::move(handler); }
  void on_generate_custom(std::function<void()> handler) { m_on_generate_custom = std::move(handler); }
  void on_clear_library(std::function<void()> handler) { m_on_clear_library = std::move(handler); }
  void on_remove_result(std::function<void(int)> handler) { m_on_remove_result = std::move(handler); }
  void on_undo_remove_result(std::function<void()> handler) { m_on_undo_remove_result = std::move(handler); }
  void on_dismiss_removed_notice(std::function<void()> handler) { m_on_dismiss_removed_notice = std::move(handler); }
  void on_toast_closed(std::function<void()> handler) { m_on_toast_closed = std::move(handler); }
  void on_export_result(std::function<void(int)> handler) { m_on_export_result = std::move(handler); }
  void on_toggle_layers_mode(std::function<void()> handler) { m_on_toggle_layers_mode = std::move(handler); }
  void on_master_volume_changed(std::function<void(float)> handler) { m_on_master_volume_changed = std::move(handler); }
  void on_toggle_result_loop(std::function<void(int)> handler) { m_on_toggle_result_loop = std::move(handler); }
  void on_seek_result(std::function<void(int, float)> handler) { m_on_seek_result = std::move(handler); }
  void on_set_result_volume(std::function<void(int, float)> handler) { m_on_set_result_volume = std::move(handler); }
  void on_play_result(std::function<void(int)> handler) { m_on_play_result = std::move(handler); }
  void on_stop_all_playback(std::function<void()> handler) { m_on_stop_all_playback = std::move(handler); }
  void on_pause_result(std::function<void(int)> handler) { m_on_pause_result = std::move(handler); }
  void on_use_result_recipe(std::function<void(int)> handler) { m_on_use_result_recipe = std::move(handler); }
  void on_confirm_delete_preset(std::function<void()> handler) { m_on_confirm_delete_preset = std::move(handler); }
  void on_open_save_preset(std::function<void()> handler) { m_on_open_save_preset = std::move(handler); }
  void on_edit_seed(std::function<void()> handler) { m_on_edit_seed = std::move(handler); }
  void on_request_delete_preset(std::function<void(int)> handler) { m_on_request_delete_preset = std::move(handler); }
  void on_save_preset(std::function<void(QString, QString, QString)> handler) { m_on_save_preset = std::move(handler); }
  void on_apply_seed(std::function<void(QString)> handler) { m_on_apply_seed = std::move(handler); }

  // Invoked by the screens (and by tests); a callback without a handler does nothing.
  Q_INVOKABLE void invoke_request_background_redraw();
  // Q_INVOKABLE puts the method into the meta-object, which is what lets QML call it by name. The
  // spelling is therefore a contract with the screens: after a rename here, an old name in
  // JavaScript code can go unnoticed until that line runs.
  Q_INVOKABLE void invoke_check_for_updates();
  Q_INVOKABLE void invoke_toggle_export_bit_depth();
  Q_INVOKABLE void invoke_cycle_export_format();
  Q_INVOKABLE void invoke_open_link(const QString& key);
  Q_INVOKABLE void invoke_test_all_modules();
  Q_INVOKABLE void invoke_dismiss_update();
  Q_INVOKABLE void invoke_download_update();
  Q_INVOKABLE void invoke_show_about();
  Q_INVOKABLE void invoke_export_current();
  Q_INVOKABLE void invoke_generate();
  Q_INVOKABLE void invoke_generate_new_variant();
  Q_INVOKABLE void invoke_set_mode(int mode);
  Q_INVOKABLE void invoke_open_audio_file();
  Q_INVOKABLE void invoke_redo();
  Q_INVOKABLE void invoke_show_settings();
  Q_INVOKABLE void invoke_undo();
  // runTrackerPass makes this call after it has updated m_seenActiveMode. To switch the mode, use
  // setActiveMode: this call is the report that follows from it, and the tracker relies on the
  // order of the two.
  Q_INVOKABLE void invoke_mode_changed(int mode);
  Q_INVOKABLE void invoke_ambient_params_edited();
  // Every change a Dreamscape parameter slider reports, before anything else it invokes; the value
  // travels through the slider's own property, not with the event.
  Q_INVOKABLE void invoke_dreamscape_panel_event();
  Q_INVOKABLE void invoke_clear_chain_preset();
  Q_INVOKABLE void invoke_select_custom_preset(int index);
  Q_INVOKABLE void invoke_edit_chain_preset();
  Q_INVOKABLE void invoke_select_preset(int index);
  Q_INVOKABLE void invoke_select_style(int index);
  Q_INVOKABLE void invoke_module_search_edited();
  Q_INVOKABLE void invoke_copy_seed();
  Q_INVOKABLE void invoke_add_module(const QString& moduleId);
  Q_INVOKABLE void invoke_move_module(int from, int to);
  // A QML number is a double and is narrowed to float on the way in, so 0.1 arrives as 0.1f, which
  // isn't equal to the double 0.1. Handlers should compare such values with a tolerance or against
  // float constants.
  Q_INVOKABLE void invoke_set_module_param(int module, int param, float value);
  Q_INVOKABLE void invoke_remove_module(int index);
  Q_INVOKABLE void invoke_reroll_module_seed(int module, int param);
  Q_INVOKABLE void invoke_roll_random_chain();
  Q_INVOKABLE void invoke_clear_chain();
  Q_INVOKABLE void invoke_reroll_random_chain();
  Q_INVOKABLE void invoke_set_module_amount(int index, float amount);
  Q_INVOKABLE void invoke_toggle_module_bypass(int index);
  Q_INVOKABLE void invoke_toggle_module_expanded(int index);
  Q_INVOKABLE void invoke_clear_input();
  Q_INVOKABLE void invoke_reset_filter();
  Q_INVOKABLE void invoke_filter_changed();
  // Two keys reach this under different conditions: Ctrl+F needs a loaded input that isn't loading
  // and no generation, while Escape needs only filterEnabled and no generation. handleShortcutKey
  // doesn't write filterEnabled itself, so if the handler leaves it true, the next Escape asks
  // again.
  Q_INVOKABLE void invoke_toggle_filter();
  Q_INVOKABLE void invoke_toggle_input_preview();
  Q_INVOKABLE void invoke_seek_input_preview(float position);
  Q_INVOKABLE void invoke_input_volume_changed(float volume);
  Q_INVOKABLE void invoke_import_audio();
  Q_INVOKABLE void invoke_reset_selection();
  Q_INVOKABLE void invoke_selection_changed();
  Q_INVOKABLE void invoke_toggle_selection();
  Q_INVOKABLE void invoke_cancel_generation();
  Q_INVOKABLE void invoke_generate_dreamscape();
  Q_INVOKABLE void invoke_generate_custom();
  Q_INVOKABLE void invoke_clear_library();
  Q_INVOKABLE void invoke_remove_result(int index);
  Q_INVOKABLE void invoke_undo_remove_result();
  Q_INVOKABLE void invoke_dismiss_removed_notice();
  Q_INVOKABLE void invoke_toast_closed();
  Q_INVOKABLE void invoke_export_result(int index);
  Q_INVOKABLE void invoke_toggle_layers_mode();
  Q_INVOKABLE void invoke_master_volume_changed(float volume);
  Q_INVOKABLE void invoke_toggle_result_loop(int index);
  Q_INVOKABLE void invoke_seek_result(int index, float position);
  Q_INVOKABLE void invoke_set_result_volume(int index, float volume);
  Q_INVOKABLE void invoke_play_result(int index);
  Q_INVOKABLE void invoke_stop_all_playback();
  Q_INVOKABLE void invoke_pause_result(int index);
  Q_INVOKABLE void invoke_use_result_recipe(int index);
  Q_INVOKABLE void invoke_confirm_delete_preset();
  Q_INVOKABLE void invoke_open_save_preset();
  Q_INVOKABLE void invoke_edit_seed();
  Q_INVOKABLE void invoke_request_delete_preset(int index);
  Q_INVOKABLE void invoke_save_preset(const QString& name, const QString& icon, const QString& description);
  Q_INVOKABLE void invoke_apply_seed(const QString& text);

  // The parameter rows of the chain's module card at an index (row `index` of chainItemParams), or null
  // outside the chain. The window keeps the model: QML never takes it over.
  Q_INVOKABLE QAbstractItemModel* moduleParamsAt(int index) const;

  // The window's key handler behind its focus scope: the first-stage shortcuts, Ctrl+F and Escape.
  // While the module picker is open, the trim and filter keys and Escape below the dialogs are taken
  // and do nothing.
  // Returns whether the key was accepted; a rejected key travels on to the window's default handling.
  Q_INVOKABLE bool handleShortcutKey(int key, int modifiers);

  // The view reports its content size in physical pixels whenever it may have changed; a later pass
  // compares it with the size seen last and asks for a new backdrop only on a real difference.
  Q_INVOKABLE void reportContentSize(qreal physicalWidth, qreal physicalHeight);

 signals:
  // The signals carry no value: a receiver reads the new one through the getter, so the member
  // must be up to date before the emit. The moc tool writes their bodies, and each name must match
  // its NOTIFY entry above.
  void appVersionChanged();
  void backgroundImageChanged();
  void diagnosticsVisibleChanged();
  void slowPulseChanged();
  void fastPulseChanged();
  void introOverlayChanged();
  void introLogoOpacityChanged();
  void introLogoSizeChanged();
  void introTitleOpacityChanged();
  void introSubtitleOpacityChanged();
  void introPhaseChanged();
  void placeholderWaveformChanged();
  void statusMessageChanged();
  void toastTextChanged();
  void toastKindChanged();
  void toastVisibleChanged();
  void updateAvailableChanged();
  void updateVersionChanged();
  void updateDownloadUrlChanged();
  void updateCheckStateChanged();
  void moduleTestStatusChanged();
  void settingsOpenChanged();
  void exportFormatChanged();
  void exportBitDepthChanged();
  void updateRowsHiddenChanged();
  // Connected in the constructor to scheduleTrackerPass. Directly connected receivers, such as QML
  // bindings on activeMode, hear of the change during the emit, ahead of the mode_changed handler,
  // which waits for the queued pass.
  void activeModeChanged();
  void dreamscapeTabChanged();
  void chaosChanged();
  void brightnessChanged();
  void stretchIntensityChanged();
  void targetDurationChanged();
  void stretchLabelChanged();
  void stretchUnitChanged();
  void seedTextChanged();
  void presetsChanged();
  void stylesChanged();
  void customPresetsChanged();
  void customPresetCountChanged();
  void randomChainStyleChanged();
  void chainPresetIdChanged();
  void chainPresetNameChanged();
  void chainPresetSeedChanged();
  void chainPresetModuleCountChanged();
  void chainPresetPreviewChanged();
  void chainItemsChanged();
  void chainItemParamsChanged();
  void chainNeedsSourceChanged();
  void chainHasSourceChanged();
  void chainSourceModuleChanged();
  void chainSeedTextChanged();
  void customDurationChanged();
  void moduleSearchTextChanged();
  void moduleCatalogEntriesChanged();
  void moduleCatalogRowsChanged();
  void modulePickerOpenChanged();
  void dragHoveringChanged();
  void inputLoadedChanged();
  void inputLoadingChanged();
  void inputFileNameChanged();
  void inputDurationTextChanged();
  void inputPositionTextChanged();
  void inputPositionChanged();
  void inputVolumeChanged();
  void inputWaveformChanged();
  void inputWaveProgressChanged();
  void inputPreviewPlayingChanged();
  void loadingElapsedChanged();
  void selectionEnabledChanged();
  void selectionEmptyChanged();
  void selectionStartChanged();
  void selectionEndChanged();
  void selectionMinSpanChanged();
  void selectionRangeTextChanged();
  void selectionLengthTextChanged();
  void filterEnabledChanged();
  void filterBypassedChanged();
  void filterLowChanged();
  void filterHighChanged();
  void filterRangeTextChanged();
  void generatingPulseChanged();
  // Connected in the constructor to trackGenerating. Emitting it again with the same value doesn't
  // disturb the rhythm of the pulse, since a timer that is already running is left alone.
  void generatingChanged();
  void generationProgressChanged();
  void generationStageChanged();
  void resultsChanged();
  void resultCountChanged();
  void libraryEntryCountChanged();
  void resultAppearProgressChanged();
  void resultWaveProgressChanged();
  void resultPlayingChanged();
  void playingResultIndexChanged();
  void playingLayerCountChanged();
  void resultPausedChanged();
  void layersModeChanged();
  void loadingResultIndexChanged();
  void outputPositionChanged();
  void outputPositionTextChanged();
  void resultRemovedNoticeChanged();
  void masterVolumeChanged();
  void volumePopoverOpenChanged();
  void savePresetDialogOpenChanged();
  void savePresetNameChanged();
  void savePresetIconChanged();
  void savePresetDescriptionChanged();
  void savePresetChainChanged();
  void savePresetDurationChanged();
  void savePresetModuleCountChanged();
  void savePresetColorAChanged();
  void savePresetColorBChanged();
  void savePresetStyleIdChanged();
  void savePresetIsCustomChanged();
  void deletePresetDialogOpenChanged();
  void deletePresetNameChanged();
  void seedDialogOpenChanged();
  void seedDialogCodeChanged();
  void seedErrorChanged();

 private:
  // Brings the timer in line with m_generating. The isActive test matters because QTimer::start on
  // a running timer begins the interval anew: a repeated signal 1000 ms into an interval would
  // move the next flip from 1200 to 2200 ms. Stopping an idle timer does nothing, so that branch
  // needs no test. The first flip comes one full interval after the start.
  void trackGenerating();
  // Queues at most one pass at a time. The first call sets m_trackerPassPending and posts
  // runTrackerPass to the event loop; further calls return until the pass has begun. Five size
  // reports during one event thus cost one comparison, made with the last of them. The flag is a
  // plain bool, so calls have to come from the window's own thread.
  void scheduleTrackerPass();
  // Stores each seen value before its callback runs: if a handler opens a nested event loop, a
  // pass that runs in there finds nothing to report twice. The mode goes first, then the size.
  // Within one event, a mode going 0, 1, 0 reports nothing, and 0, 1, 2 reports 2 once. Width and
  // height share one redraw request, so a change of both doesn't ask twice.
  void runTrackerPass();

  // Created in the constructor with the window as parent, so Qt deletes it and code here must not.
  // The forwarding getters use it without a null test, and the platform property is CONSTANT, so
  // QML doesn't expect it to change: the pointer must stay the same for the window's whole life.
  Platform* m_platform;
  // A plain member without a QObject parent, so calling moveToThread on the window wouldn't take
  // it along. Its tick lambda uses the window as context, which ends the connection with the
  // window. The constructor asks for a precise timer; Qt's default coarse type may drift by 5
  // percent, which at 1200 ms is 60 ms and could make the pulse look uneven.
  QTimer m_generatingTimer;
  // True from the moment a pass is queued until that pass starts, not until it ends. Cleared at
  // the end instead, it would still be true when a handler called from the pass sets a new mode,
  // and that change would get no pass of its own.
  bool m_trackerPassPending = false;
  // The last mode reported, or the starting mode before the first report. The setter's side must
  // leave it alone, since the comparison needs the old value to survive until the pass runs.
  int m_seenActiveMode = 0;
  // Negative in both seen fields means that no size has arrived yet. reportContentSize then stores
  // its arguments as the baseline and returns without queuing a pass. With 1920 by 1080 as the
  // first report nothing is requested; 2560 by 1440 as the next one differs and leads to one
  // redraw request.
  qreal m_seenWidth = -1;
  // Compared separately from the width: 1920 by 1200 after 1920 by 1080 differs in height alone,
  // and that is enough for a request. The comparison is exact, so a change by a fraction of a
  // pixel counts too.
  qreal m_seenHeight = -1;
  // The latest size, overwritten by each report, so widths of 800, 900 and 1000 within one event
  // are judged by the 1000 alone. It begins equal to the seen size for a reason: a mode change may
  // run the pass before the first size report, which then compares -1 with -1 and asks for no
  // backdrop.
  qreal m_reportedWidth = -1;
  qreal m_reportedHeight = -1;

  // The values in braces are what the getters return until something else is set, so bindings
  // evaluated early already see them. QStringLiteral lays out the string data at compile time,
  // which saves a conversion and an allocation when the window is built.
  QString m_appVersion{QStringLiteral("1.1.0")};
  // Starts as a null image, which ImageView::paint skips, so an ImageView bound to it paints
  // nothing until a real image is set.
  QImage m_backgroundImage;
  bool m_diagnosticsVisible{false};
  bool m_slowPulse{false};
  bool m_fastPulse{false};
  // The window starts inside the intro: this value is 1 and m_introPhase is true, while the logo,
  // title and subtitle opacities are 0. Neither the pulse timer nor the tracker touches these
  // fields, so whatever runs the intro has to move them on through the setters.
  float m_introOverlay{1.0f};
  float m_introLogoOpacity{0.0f};
  float m_introLogoSize{64.0f};
  float m_introTitleOpacity{0.0f};
  float m_introSubtitleOpacity{0.0f};
  bool m_introPhase{true};
  // Model members start with a default-constructed model, not null, so QML can bind a view before
  // the program has delivered any data. A new model member should start the same way, since the
  // getters hand out the result of get() untested.
  std::shared_ptr<FloatListModel> m_placeholderWaveform = std::make_shared<FloatListModel>();
  QString m_statusMessage;
  QString m_toastText;
  int m_toastKind{0};
  bool m_toastVisible{false};
  bool m_updateAvailable{false};
  QString m_updateVersion;
  QString m_updateDownloadUrl;
  bool m_updateCheckState{false};
  QString m_moduleTestStatus;
  bool m_settingsOpen{false};
  QString m_exportFormat{QStringLiteral("wav")};
  int m_exportBitDepth{24};
  bool m_updateRowsHidden{false};
  // The constructor copies this value into m_seenActiveMode, so a different default here wouldn't
  // cause a false mode report at startup.
  int m_activeMode{0};
  int m_dreamscapeTab{0};
  float m_chaos{35.0f};
  float m_brightness{0.0f};
  float m_stretchIntensity{20.0f};
  float m_targetDuration{3.0f};
  QString m_stretchLabel{QStringLiteral("Stretch")};
  QString m_stretchUnit{QStringLiteral("x")};
  QString m_seedText;
  std::shared_ptr<PresetModel> m_presets = std::make_shared<PresetModel>();
  std::shared_ptr<StyleModel> m_styles = std::make_shared<StyleModel>();
  std::shared_ptr<CustomPresetModel> m_customPresets = std::make_shared<CustomPresetModel>();
  int m_customPresetCount{0};
  bool m_randomChainStyle{false};
  QString m_chainPresetId;
  QString m_chainPresetName;
  QString m_chainPresetSeed;
  int m_chainPresetModuleCount{0};
  std::shared_ptr<ChainPreviewModel> m_chainPresetPreview = std::make_shared<ChainPreviewModel>();
  std::shared_ptr<ChainItemModel> m_chainItems = std::make_shared<ChainItemModel>();
  // Held from the start so that moduleParamsAt can call rowAt on it at any time. The shared_ptr in
  // a row keeps that parameter model alive, because QML is denied ownership. Once the row is
  // replaced or this model is dropped, a pointer QML got earlier is good only if someone else
  // still holds the model.
  std::shared_ptr<ChainItemParamsModel> m_chainItemParams = std::make_shared<ChainItemParamsModel>();
  bool m_chainNeedsSource{false};
  bool m_chainHasSource{false};
  QString m_chainSourceModule;
  QString m_chainSeedText;
  float m_customDuration{5.0f};
  QString m_moduleSearchText;
  std::shared_ptr<ModuleCatalogEntryModel> m_moduleCatalogEntries = std::make_shared<ModuleCatalogEntryModel>();
  std::shared_ptr<ModuleCatalogRowModel> m_moduleCatalogRows = std::make_shared<ModuleCatalogRowModel>();
  bool m_modulePickerOpen{false};
  bool m_dragHovering{false};
  bool m_inputLoaded{false};
  bool m_inputLoading{false};
  QString m_inputFileName;
  QString m_inputDurationText;
  QString m_inputPositionText{QStringLiteral("0:00")};
  // Starts at -1 while its text starts at 0:00, the same pairing as m_outputPosition and its text.
  // Code that turns the number into a place on the waveform has to allow for the negative value.
  float m_inputPosition{-1.0f};
  float m_inputVolume{1.0f};
  std::shared_ptr<FloatListModel> m_inputWaveform = std::make_shared<FloatListModel>();
  float m_inputWaveProgress{1.0f};
  bool m_inputPreviewPlaying{false};
  float m_loadingElapsed{0.0f};
  bool m_selectionEnabled{false};
  // A flag of its own: it starts true although m_selectionStart and m_selectionEnd span 0 to 1, so
  // the two bounds alone don't tell its value.
  bool m_selectionEmpty{true};
  float m_selectionStart{0.0f};
  float m_selectionEnd{1.0f};
  float m_selectionMinSpan{0.0f};
  QString m_selectionRangeText;
  QString m_selectionLengthText;
  bool m_filterEnabled{false};
  // Separate from m_filterEnabled and starting true, together with a range of 0 to 1. The Escape
  // key goes by m_filterEnabled and ignores this flag.
  bool m_filterBypassed{true};
  float m_filterLow{0.0f};
  float m_filterHigh{1.0f};
  QString m_filterRangeText{QStringLiteral("Off - Off")};
  bool m_generatingPulse{false};
  bool m_generating{false};
  float m_generationProgress{0.0f};
  QString m_generationStage;
  std::shared_ptr<ResultModel> m_results = std::make_shared<ResultModel>();
  int m_resultCount{0};
  int m_libraryEntryCount{0};
  float m_resultAppearProgress{1.0f};
  float m_resultWaveProgress{1.0f};
  bool m_resultPlaying{false};
  // Starts at -1, which no zero-based row index can equal; a start value of 0 would match the
  // first row before anything has been played. m_loadingResultIndex begins the same way.
  int m_playingResultIndex{-1};
  int m_playingLayerCount{0};
  bool m_resultPaused{false};
  bool m_layersMode{false};
  int m_loadingResultIndex{-1};
  float m_outputPosition{-1.0f};
  QString m_outputPositionText{QStringLiteral("0:00")};
  bool m_resultRemovedNotice{false};
  float m_masterVolume{1.0f};
  bool m_volumePopoverOpen{false};
  bool m_savePresetDialogOpen{false};
  QString m_savePresetName;
  QString m_savePresetIcon{QStringLiteral("link")};
  QString m_savePresetDescription;
  std::shared_ptr<ChainPreviewModel> m_savePresetChain = std::make_shared<ChainPreviewModel>();
  float m_savePresetDuration{0.0f};
  int m_savePresetModuleCount{0};
  // Red, green, blue and alpha are all 0, which is a valid, fully transparent colour. A
  // default-constructed QColor would be an invalid colour instead, and the two don't compare
  // equal.
  QColor m_savePresetColorA{0, 0, 0, 0};
  QColor m_savePresetColorB{0, 0, 0, 0};
  QString m_savePresetStyleId;
  bool m_savePresetIsCustom{false};
  bool m_deletePresetDialogOpen{false};
  QString m_deletePresetName;
  bool m_seedDialogOpen{false};
  QString m_seedDialogCode;
  QString m_seedError;

  // A default-constructed std::function is empty, and calling an empty one throws
  // std::bad_function_call, so an invoke_ method has to test its member before the call. A new
  // callback needs three pieces with matching arguments: this member, the on_ method and the
  // invoke_ method.
  std::function<void()> m_on_request_background_redraw;
  std::function<void()> m_on_check_for_updates;
  std::function<void()> m_on_toggle_export_bit_depth;
  std::function<void()> m_on_cycle_export_format;
  // The handler takes its string by value although invoke_open_link receives a const reference, so
  // it has a string of its own that it may store for later work. Copying a QString only shares its
  // data, so this costs little.
  std::function<void(QString)> m_on_open_link;
  std::function<void()> m_on_test_all_modules;
  std::function<void()> m_on_dismiss_update;
  std::function<void()> m_on_download_update;
  std::function<void()> m_on_show_about;
  std::function<void()> m_on_export_current;
  std::function<void()> m_on_generate;
  std::function<void()> m_on_generate_new_variant;
  std::function<void(int)> m_on_set_mode;
  std::function<void()> m_on_open_audio_file;
  std::function<void()> m_on_redo;
  std::function<void()> m_on_show_settings;
  std::function<void()> m_on_undo;
  // Looked up when the pass runs, not when the mode is set. A handler connected after
  // setActiveMode but before the event loop turns still hears of the change. Connected after the
  // pass it doesn't, because m_seenActiveMode has been updated by then.
  std::function<void(int)> m_on_mode_changed;
  std::function<void()> m_on_ambient_params_edited;
  std::function<void()> m_on_dreamscape_panel_event;
  std::function<void()> m_on_clear_chain_preset;
  std::function<void(int)> m_on_select_custom_preset;
  std::function<void()> m_on_edit_chain_preset;
  std::function<void(int)> m_on_select_preset;
  std::function<void(int)> m_on_select_style;
  std::function<void()> m_on_module_search_edited;
  std::function<void()> m_on_copy_seed;
  std::function<void(QString)> m_on_add_module;
  std::function<void(int, int)> m_on_move_module;
  std::function<void(int, int, float)> m_on_set_module_param;
  std::function<void(int)> m_on_remove_module;
  std::function<void(int, int)> m_on_reroll_module_seed;
  std::function<void()> m_on_roll_random_chain;
  std::function<void()> m_on_clear_chain;
  std::function<void()> m_on_reroll_random_chain;
  std::function<void(int, float)> m_on_set_module_amount;
  std::function<void(int)> m_on_toggle_module_bypass;
  std::function<void(int)> m_on_toggle_module_expanded;
  std::function<void()> m_on_clear_input;
  std::function<void()> m_on_reset_filter;
  std::function<void()> m_on_filter_changed;
  std::function<void()> m_on_toggle_filter;
  std::function<void()> m_on_toggle_input_preview;
  std::function<void(float)> m_on_seek_input_preview;
  std::function<void(float)> m_on_input_volume_changed;
  std::function<void()> m_on_import_audio;
  std::function<void()> m_on_reset_selection;
  std::function<void()> m_on_selection_changed;
  std::function<void()> m_on_toggle_selection;
  std::function<void()> m_on_cancel_generation;
  std::function<void()> m_on_generate_dreamscape;
  std::function<void()> m_on_generate_custom;
  std::function<void()> m_on_clear_library;
  std::function<void(int)> m_on_remove_result;
  std::function<void()> m_on_undo_remove_result;
  std::function<void()> m_on_dismiss_removed_notice;
  std::function<void()> m_on_toast_closed;
  std::function<void(int)> m_on_export_result;
  std::function<void()> m_on_toggle_layers_mode;
  std::function<void(float)> m_on_master_volume_changed;
  std::function<void(int)> m_on_toggle_result_loop;
  // Index first, then position. A lambda that takes the float first and the int second is accepted
  // as well, since the types convert into each other: a seek to 0.5 in row 2 would then arrive as
  // position 2.0 in row 0.
  std::function<void(int, float)> m_on_seek_result;
  std::function<void(int, float)> m_on_set_result_volume;
  std::function<void(int)> m_on_play_result;
  std::function<void()> m_on_stop_all_playback;
  std::function<void(int)> m_on_pause_result;
  std::function<void(int)> m_on_use_result_recipe;
  std::function<void()> m_on_confirm_delete_preset;
  std::function<void()> m_on_open_save_preset;
  std::function<void()> m_on_edit_seed;
  std::function<void(int)> m_on_request_delete_preset;
  // The strings are name, icon and description, in the order invoke_save_preset declares. They
  // share one type, so the compiler can't catch a mix-up between them.
  std::function<void(QString, QString, QString)> m_on_save_preset;
  std::function<void(QString)> m_on_apply_seed;
};

}  // namespace nimbral::ui
