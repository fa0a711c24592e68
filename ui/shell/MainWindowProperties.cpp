// The main window's setters and callback invocations: a setter stores and notifies only when the value
// really differs (floats by ordered inequality, colours by their four channels, models by handle).
#include "ui/shell/MainWindow.h"

#include <utility>

namespace nimbral::ui {
namespace {

// General case for every type without an overload of its own below, such as bool, int, QString and
// QImage. It returns true only after the new value is in the field, and the setters emit on that
// result, so a slot run by the signal already reads the new value. Both arguments must have the
// same type, or T cannot be deduced and the call does not compile.
template <typename T>
bool assignIfChanged(T& stored, const T& value) {
  // The early return also ends feedback loops: if a slot writes the value it was just told about
  // back through the setter, the two compare equal here and no second signal goes out.
  if (stored == value) return false;
  stored = value;
  return true;
}

// Ordered inequality: NaN never differs from anything, so it can never replace a value.
bool assignIfChanged(float& stored, float value) {
  // With stored 0.5 and value 0.5 both comparisons are false, so nothing is written; with 0.50001
  // the second one is true and the value goes in, as there is no tolerance. The general template
  // would find NaN unequal even to itself and emit on each call. A stored NaN would compare false
  // against every value too, so a float field has to start out as a real number.
  if (!(value < stored || value > stored)) return false;
  stored = value;
  return true;
}

// Chosen over the template for QColor because a non-template overload wins when both match equally
// well. QColor's own == also compares the colour specification, so the same red held once as RGB
// and once as HSV would count as a change there.
bool assignIfChanged(QColor& stored, const QColor& value) {
  if (sameColor(stored, value)) return false;
  stored = value;
  return true;
}

// A model is replaced by handle; a missing one becomes an empty model. The old model outlives the change
// notice, so views bound to it move to the new one before it goes and never hold a deleted model.
template <typename Model, typename Notify>
void replaceModel(std::shared_ptr<Model>& stored, std::shared_ptr<Model> model, Notify notify) {
  // Runs before the comparison, so the stored handle is not null after a replacement. Each null
  // gets its own new empty model: passing null twice gives two different handles and therefore two
  // notices, even though both models are empty.
  if (!model) model = std::make_shared<Model>();
  // Compares pointers and not contents. Handing back the model already held, even after its rows
  // were edited, stops here, so such edits are not announced through this path.
  if (model == stored) return;
  // The exchange puts the new model in place before notify() runs, so a slot that reads the
  // property gets the new one. The local handle keeps the old model alive until the function
  // returns; assigning directly to stored could destroy it before anyone was told.
  const std::shared_ptr<Model> old = std::exchange(stored, std::move(model));
  notify();
}

}  // namespace

void MainWindow::setAppVersion(const QString& value) {
  if (assignIfChanged(m_appVersion, value)) emit appVersionChanged();
}

// QImage's == compares image contents, so a separately loaded but identical picture causes no
// signal. For two different handles of equal size and format this may mean going through the
// pixels, which makes frequent calls with large images costly.
void MainWindow::setBackgroundImage(const QImage& value) {
  if (assignIfChanged(m_backgroundImage, value)) emit backgroundImageChanged();
}

// Repeating the current state is silent: false, true, true, false emits twice for the changes and
// nothing for the repeated true.
void MainWindow::setDiagnosticsVisible(bool value) {
  if (assignIfChanged(m_diagnosticsVisible, value)) emit diagnosticsVisibleChanged();
}

void MainWindow::setSlowPulse(bool value) {
  if (assignIfChanged(m_slowPulse, value)) emit slowPulseChanged();
}

void MainWindow::setFastPulse(bool value) {
  if (assignIfChanged(m_fastPulse, value)) emit fastPulseChanged();
}

// The value is stored as given, without clamping, as in the other float setters. Any range a view
// relies on has to be ensured by the caller.
void MainWindow::setIntroOverlay(float value) {
  if (assignIfChanged(m_introOverlay, value)) emit introOverlayChanged();
}

void MainWindow::setIntroLogoOpacity(float value) {
  if (assignIfChanged(m_introLogoOpacity, value)) emit introLogoOpacityChanged();
}

void MainWindow::setIntroLogoSize(float value) {
  if (assignIfChanged(m_introLogoSize, value)) emit introLogoSizeChanged();
}

void MainWindow::setIntroTitleOpacity(float value) {
  if (assignIfChanged(m_introTitleOpacity, value)) emit introTitleOpacityChanged();
}

void MainWindow::setIntroSubtitleOpacity(float value) {
  if (assignIfChanged(m_introSubtitleOpacity, value)) emit introSubtitleOpacityChanged();
}

void MainWindow::setIntroPhase(bool value) {
  if (assignIfChanged(m_introPhase, value)) emit introPhaseChanged();
}

// The handle arrives by value and is moved on, so the caller's own shared_ptr stays valid unless
// it was moved in. The lambda captures this without risk of outliving it, because replaceModel
// calls it before returning and does not keep it.
void MainWindow::setPlaceholderWaveform(std::shared_ptr<FloatListModel> model) {
  replaceModel(m_placeholderWaveform, std::move(model), [this] { emit placeholderWaveformChanged(); });
}

// A null and an empty QString compare equal, so switching between the two emits nothing.
void MainWindow::setStatusMessage(const QString& value) {
  if (assignIfChanged(m_statusMessage, value)) emit statusMessageChanged();
}

// Text, kind and visibility are three separate fields with separate signals. Showing the same text
// again while the toast is still visible emits nothing at all; to get a fresh signal, visibility
// has to go to false and back to true.
void MainWindow::setToastText(const QString& value) {
  if (assignIfChanged(m_toastText, value)) emit toastTextChanged();
}

void MainWindow::setToastKind(int value) {
  if (assignIfChanged(m_toastKind, value)) emit toastKindChanged();
}

void MainWindow::setToastVisible(bool value) {
  if (assignIfChanged(m_toastVisible, value)) emit toastVisibleChanged();
}

void MainWindow::setUpdateAvailable(bool value) {
  if (assignIfChanged(m_updateAvailable, value)) emit updateAvailableChanged();
}

void MainWindow::setUpdateVersion(const QString& value) {
  if (assignIfChanged(m_updateVersion, value)) emit updateVersionChanged();
}

// Held as plain text and not parsed here. invoke_download_update() passes no address along, so its
// handler has to obtain one itself, for instance from this property.
void MainWindow::setUpdateDownloadUrl(const QString& value) {
  if (assignIfChanged(m_updateDownloadUrl, value)) emit updateDownloadUrlChanged();
}

void MainWindow::setUpdateCheckState(bool value) {
  if (assignIfChanged(m_updateCheckState, value)) emit updateCheckStateChanged();
}

void MainWindow::setModuleTestStatus(const QString& value) {
  if (assignIfChanged(m_moduleTestStatus, value)) emit moduleTestStatusChanged();
}

// Writes the flag and emits, but does not run the callback behind invoke_show_settings(); that
// method in turn leaves this flag alone.
void MainWindow::setSettingsOpen(bool value) {
  if (assignIfChanged(m_settingsOpen, value)) emit settingsOpenChanged();
}

void MainWindow::setExportFormat(const QString& value) {
  if (assignIfChanged(m_exportFormat, value)) emit exportFormatChanged();
}

// Any int is accepted. invoke_toggle_export_bit_depth() does not change this field, so a toggle
// shows up here only once something calls this setter with the new depth.
void MainWindow::setExportBitDepth(int value) {
  if (assignIfChanged(m_exportBitDepth, value)) emit exportBitDepthChanged();
}

void MainWindow::setUpdateRowsHidden(bool value) {
  if (assignIfChanged(m_updateRowsHidden, value)) emit updateRowsHiddenChanged();
}

// Neither m_on_set_mode nor m_on_mode_changed is called from here, so updating the mode from a
// handler of either one does not run that handler again through this setter.
void MainWindow::setActiveMode(int value) {
  if (assignIfChanged(m_activeMode, value)) emit activeModeChanged();
}

void MainWindow::setDreamscapeTab(int value) {
  if (assignIfChanged(m_dreamscapeTab, value)) emit dreamscapeTabChanged();
}

void MainWindow::setChaos(float value) {
  if (assignIfChanged(m_chaos, value)) emit chaosChanged();
}

void MainWindow::setBrightness(float value) {
  if (assignIfChanged(m_brightness, value)) emit brightnessChanged();
}

void MainWindow::setStretchIntensity(float value) {
  if (assignIfChanged(m_stretchIntensity, value)) emit stretchIntensityChanged();
}

// Leaves m_stretchLabel and m_stretchUnit as they are. When the duration changes how it should be
// worded, the caller updates those strings too.
void MainWindow::setTargetDuration(float value) {
  if (assignIfChanged(m_targetDuration, value)) emit targetDurationChanged();
}

void MainWindow::setStretchLabel(const QString& value) {
  if (assignIfChanged(m_stretchLabel, value)) emit stretchLabelChanged();
}

void MainWindow::setStretchUnit(const QString& value) {
  if (assignIfChanged(m_stretchUnit, value)) emit stretchUnitChanged();
}

void MainWindow::setSeedText(const QString& value) {
  if (assignIfChanged(m_seedText, value)) emit seedTextChanged();
}

void MainWindow::setPresets(std::shared_ptr<PresetModel> model) {
  replaceModel(m_presets, std::move(model), [this] { emit presetsChanged(); });
}

void MainWindow::setStyles(std::shared_ptr<StyleModel> model) {
  replaceModel(m_styles, std::move(model), [this] { emit stylesChanged(); });
}

// Does not touch m_customPresetCount. The count is a separate property, and replacing the model
// without also calling setCustomPresetCount() leaves the earlier number in place.
void MainWindow::setCustomPresets(std::shared_ptr<CustomPresetModel> model) {
  replaceModel(m_customPresets, std::move(model), [this] { emit customPresetsChanged(); });
}

void MainWindow::setCustomPresetCount(int value) {
  if (assignIfChanged(m_customPresetCount, value)) emit customPresetCountChanged();
}

void MainWindow::setRandomChainStyle(bool value) {
  if (assignIfChanged(m_randomChainStyle, value)) emit randomChainStyleChanged();
}

// Id, name, seed, module count and preview each have their own setter and signal. A slot that runs
// on the first of them sees the new id beside the old name, so anything needing the whole set
// should wait for the last one written.
void MainWindow::setChainPresetId(const QString& value) {
  if (assignIfChanged(m_chainPresetId, value)) emit chainPresetIdChanged();
}

void MainWindow::setChainPresetName(const QString& value) {
  if (assignIfChanged(m_chainPresetName, value)) emit chainPresetNameChanged();
}

void MainWindow::setChainPresetSeed(const QString& value) {
  if (assignIfChanged(m_chainPresetSeed, value)) emit chainPresetSeedChanged();
}

void MainWindow::setChainPresetModuleCount(int value) {
  if (assignIfChanged(m_chainPresetModuleCount, value)) emit chainPresetModuleCountChanged();
}

void MainWindow::setChainPresetPreview(std::shared_ptr<ChainPreviewModel> model) {
  replaceModel(m_chainPresetPreview, std::move(model), [this] { emit chainPresetPreviewChanged(); });
}

void MainWindow::setChainItems(std::shared_ptr<ChainItemModel> model) {
  replaceModel(m_chainItems, std::move(model), [this] { emit chainItemsChanged(); });
}

// Independent of setChainItems(): replacing one model leaves the other as it was, so code that
// rebuilds the chain has to supply both when both are affected.
void MainWindow::setChainItemParams(std::shared_ptr<ChainItemParamsModel> model) {
  replaceModel(m_chainItemParams, std::move(model), [this] { emit chainItemParamsChanged(); });
}

void MainWindow::setChainNeedsSource(bool value) {
  if (assignIfChanged(m_chainNeedsSource, value)) emit chainNeedsSourceChanged();
}

// Not combined with m_chainNeedsSource; all four pairs of values can be stored, and a reader that
// wants to know whether a source is still lacking has to look at both.
void MainWindow::setChainHasSource(bool value) {
  if (assignIfChanged(m_chainHasSource, value)) emit chainHasSourceChanged();
}

void MainWindow::setChainSourceModule(const QString& value) {
  if (assignIfChanged(m_chainSourceModule, value)) emit chainSourceModuleChanged();
}

void MainWindow::setChainSeedText(const QString& value) {
  if (assignIfChanged(m_chainSeedText, value)) emit chainSeedTextChanged();
}

void MainWindow::setCustomDuration(float value) {
  if (assignIfChanged(m_customDuration, value)) emit customDurationChanged();
}

// Stores the text and nothing more: neither catalogue model is filtered here, and
// m_on_module_search_edited is not called. The edit is reported separately through
// invoke_module_search_edited().
void MainWindow::setModuleSearchText(const QString& value) {
  if (assignIfChanged(m_moduleSearchText, value)) emit moduleSearchTextChanged();
}

void MainWindow::setModuleCatalogEntries(std::shared_ptr<ModuleCatalogEntryModel> model) {
  replaceModel(m_moduleCatalogEntries, std::move(model), [this] { emit moduleCatalogEntriesChanged(); });
}

void MainWindow::setModuleCatalogRows(std::shared_ptr<ModuleCatalogRowModel> model) {
  replaceModel(m_moduleCatalogRows, std::move(model), [this] { emit moduleCatalogRowsChanged(); });
}

void MainWindow::setModulePickerOpen(bool value) {
  if (assignIfChanged(m_modulePickerOpen, value)) emit modulePickerOpenChanged();
}

void MainWindow::setDragHovering(bool value) {
  if (assignIfChanged(m_dragHovering, value)) emit dragHoveringChanged();
}

void MainWindow::setInputLoaded(bool value) {
  if (assignIfChanged(m_inputLoaded, value)) emit inputLoadedChanged();
}

void MainWindow::setInputLoading(bool value) {
  if (assignIfChanged(m_inputLoading, value)) emit inputLoadingChanged();
}

void MainWindow::setInputFileName(const QString& value) {
  if (assignIfChanged(m_inputFileName, value)) emit inputFileNameChanged();
}

void MainWindow::setInputDurationText(const QString& value) {
  if (assignIfChanged(m_inputDurationText, value)) emit inputDurationTextChanged();
}

void MainWindow::setInputPositionText(const QString& value) {
  if (assignIfChanged(m_inputPositionText, value)) emit inputPositionTextChanged();
}

// Does not call the seek callback, so reporting playback progress through this setter does not
// itself ask for a seek. The position text and m_inputWaveProgress are separate fields and do not
// follow this value.
void MainWindow::setInputPosition(float value) {
  if (assignIfChanged(m_inputPosition, value)) emit inputPositionChanged();
}

void MainWindow::setInputVolume(float value) {
  if (assignIfChanged(m_inputVolume, value)) emit inputVolumeChanged();
}

void MainWindow::setInputWaveform(std::shared_ptr<FloatListModel> model) {
  replaceModel(m_inputWaveform, std::move(model), [this] { emit inputWaveformChanged(); });
}

void MainWindow::setInputWaveProgress(float value) {
  if (assignIfChanged(m_inputWaveProgress, value)) emit inputWaveProgressChanged();
}

void MainWindow::setInputPreviewPlaying(bool value) {
  if (assignIfChanged(m_inputPreviewPlaying, value)) emit inputPreviewPlayingChanged();
}

void MainWindow::setLoadingElapsed(float value) {
  if (assignIfChanged(m_loadingElapsed, value)) emit loadingElapsedChanged();
}

void MainWindow::setSelectionEnabled(bool value) {
  if (assignIfChanged(m_selectionEnabled, value)) emit selectionEnabledChanged();
}

void MainWindow::setSelectionEmpty(bool value) {
  if (assignIfChanged(m_selectionEmpty, value)) emit selectionEmptyChanged();
}

// Start and end are stored without being checked against each other or against m_selectionMinSpan.
// Moving from 0.2-0.4 to 0.6-0.8 start first lets a slot see 0.6-0.4 in between; writing the end
// first gives 0.2-0.8 and then 0.6-0.8. For a move downwards, write the start first.
void MainWindow::setSelectionStart(float value) {
  if (assignIfChanged(m_selectionStart, value)) emit selectionStartChanged();
}

void MainWindow::setSelectionEnd(float value) {
  if (assignIfChanged(m_selectionEnd, value)) emit selectionEndChanged();
}

void MainWindow::setSelectionMinSpan(float value) {
  if (assignIfChanged(m_selectionMinSpan, value)) emit selectionMinSpanChanged();
}

void MainWindow::setSelectionRangeText(const QString& value) {
  if (assignIfChanged(m_selectionRangeText, value)) emit selectionRangeTextChanged();
}

void MainWindow::setSelectionLengthText(const QString& value) {
  if (assignIfChanged(m_selectionLengthText, value)) emit selectionLengthTextChanged();
}

void MainWindow::setFilterEnabled(bool value) {
  if (assignIfChanged(m_filterEnabled, value)) emit filterEnabledChanged();
}

void MainWindow::setFilterBypassed(bool value) {
  if (assignIfChanged(m_filterBypassed, value)) emit filterBypassedChanged();
}

// The same order applies as for the selection bounds: raise the high limit before the low one and
// lower the low limit before the high one, as each write is announced on its own. The range text
// is not rebuilt from them.
void MainWindow::setFilterLow(float value) {
  if (assignIfChanged(m_filterLow, value)) emit filterLowChanged();
}

void MainWindow::setFilterHigh(float value) {
  if (assignIfChanged(m_filterHigh, value)) emit filterHighChanged();
}

void MainWindow::setFilterRangeText(const QString& value) {
  if (assignIfChanged(m_filterRangeText, value)) emit filterRangeTextChanged();
}

void MainWindow::setGeneratingPulse(bool value) {
  if (assignIfChanged(m_generatingPulse, value)) emit generatingPulseChanged();
}

// Switching this off does not reset the progress or the stage, which keep their last values until
// their own setters are called.
void MainWindow::setGenerating(bool value) {
  if (assignIfChanged(m_generating, value)) emit generatingChanged();
}

void MainWindow::setGenerationProgress(float value) {
  if (assignIfChanged(m_generationProgress, value)) emit generationProgressChanged();
}

void MainWindow::setGenerationStage(const QString& value) {
  if (assignIfChanged(m_generationStage, value)) emit generationStageChanged();
}

// The result count and the playing and loading indices are not adjusted when the model changes. An
// index stored for the old rows stays as it is, so the caller has to bring these in line with the
// new model.
void MainWindow::setResults(std::shared_ptr<ResultModel> model) {
  replaceModel(m_results, std::move(model), [this] { emit resultsChanged(); });
}

void MainWindow::setResultCount(int value) {
  if (assignIfChanged(m_resultCount, value)) emit resultCountChanged();
}

void MainWindow::setLibraryEntryCount(int value) {
  if (assignIfChanged(m_libraryEntryCount, value)) emit libraryEntryCountChanged();
}

void MainWindow::setResultAppearProgress(float value) {
  if (assignIfChanged(m_resultAppearProgress, value)) emit resultAppearProgressChanged();
}

void MainWindow::setResultWaveProgress(float value) {
  if (assignIfChanged(m_resultWaveProgress, value)) emit resultWaveProgressChanged();
}

void MainWindow::setResultPlaying(bool value) {
  if (assignIfChanged(m_resultPlaying, value)) emit resultPlayingChanged();
}

// Stored without a check against m_resultCount, so negative or too large values pass as well and
// readers must test the range before using it on a model.
void MainWindow::setPlayingResultIndex(int value) {
  if (assignIfChanged(m_playingResultIndex, value)) emit playingResultIndexChanged();
}

void MainWindow::setPlayingLayerCount(int value) {
  if (assignIfChanged(m_playingLayerCount, value)) emit playingLayerCountChanged();
}

void MainWindow::setLayersMode(bool value) {
  if (assignIfChanged(m_layersMode, value)) emit layersModeChanged();
}

void MainWindow::setLoadingResultIndex(int value) {
  if (assignIfChanged(m_loadingResultIndex, value)) emit loadingResultIndexChanged();
}

void MainWindow::setOutputPosition(float value) {
  if (assignIfChanged(m_outputPosition, value)) emit outputPositionChanged();
}

void MainWindow::setOutputPositionText(const QString& value) {
  if (assignIfChanged(m_outputPositionText, value)) emit outputPositionTextChanged();
}

void MainWindow::setResultRemovedNotice(bool value) {
  if (assignIfChanged(m_resultRemovedNotice, value)) emit resultRemovedNoticeChanged();
}

// Updates the property without calling m_on_master_volume_changed. Code that must also reach that
// handler calls invoke_master_volume_changed() as well.
void MainWindow::setMasterVolume(float value) {
  if (assignIfChanged(m_masterVolume, value)) emit masterVolumeChanged();
}

void MainWindow::setVolumePopoverOpen(bool value) {
  if (assignIfChanged(m_volumePopoverOpen, value)) emit volumePopoverOpenChanged();
}

void MainWindow::setSavePresetDialogOpen(bool value) {
  if (assignIfChanged(m_savePresetDialogOpen, value)) emit savePresetDialogOpenChanged();
}

void MainWindow::setSavePresetName(const QString& value) {
  if (assignIfChanged(m_savePresetName, value)) emit savePresetNameChanged();
}

void MainWindow::setSavePresetIcon(const QString& value) {
  if (assignIfChanged(m_savePresetIcon, value)) emit savePresetIconChanged();
}

void MainWindow::setSavePresetDescription(const QString& value) {
  if (assignIfChanged(m_savePresetDescription, value)) emit savePresetDescriptionChanged();
}

// Shares the handle it is given rather than copying the rows. If the caller keeps the same handle,
// later edits to that model are visible through this property too.
void MainWindow::setSavePresetChain(std::shared_ptr<ChainPreviewModel> model) {
  replaceModel(m_savePresetChain, std::move(model), [this] { emit savePresetChainChanged(); });
}

void MainWindow::setSavePresetDuration(float value) {
  if (assignIfChanged(m_savePresetDuration, value)) emit savePresetDurationChanged();
}

void MainWindow::setSavePresetModuleCount(int value) {
  if (assignIfChanged(m_savePresetModuleCount, value)) emit savePresetModuleCountChanged();
}

// Goes through the QColor overload, so a colour whose channels match the stored one is dropped and
// the field keeps its earlier object.
void MainWindow::setSavePresetColorA(const QColor& value) {
  if (assignIfChanged(m_savePresetColorA, value)) emit savePresetColorAChanged();
}

void MainWindow::setSavePresetColorB(const QColor& value) {
  if (assignIfChanged(m_savePresetColorB, value)) emit savePresetColorBChanged();
}

void MainWindow::setSavePresetStyleId(const QString& value) {
  if (assignIfChanged(m_savePresetStyleId, value)) emit savePresetStyleIdChanged();
}

void MainWindow::setSavePresetIsCustom(bool value) {
  if (assignIfChanged(m_savePresetIsCustom, value)) emit savePresetIsCustomChanged();
}

void MainWindow::setDeletePresetDialogOpen(bool value) {
  if (assignIfChanged(m_deletePresetDialogOpen, value)) emit deletePresetDialogOpenChanged();
}

// Holds a name for display only as far as this class goes; it is not passed to the delete
// callback.
void MainWindow::setDeletePresetName(const QString& value) {
  if (assignIfChanged(m_deletePresetName, value)) emit deletePresetNameChanged();
}

void MainWindow::setSeedDialogOpen(bool value) {
  if (assignIfChanged(m_seedDialogOpen, value)) emit seedDialogOpenChanged();
}

// Kept apart from m_seedText, m_chainSeedText and m_seedError, so writing one of them does not
// alter or clear the others.
void MainWindow::setSeedDialogCode(const QString& value) {
  if (assignIfChanged(m_seedDialogCode, value)) emit seedDialogCodeChanged();
}

void MainWindow::setSeedError(const QString& value) {
  if (assignIfChanged(m_seedError, value)) emit seedErrorChanged();
}

// The pattern for all the invoke methods: an unset callback makes the call a silent no-op, and the
// caller gets no result telling whether a handler ran. Unlike the setters there is no comparison
// with an earlier call, so each call reaches the handler, repeated ones included.
void MainWindow::invoke_request_background_redraw() {
  if (m_on_request_background_redraw) m_on_request_background_redraw();
}

void MainWindow::invoke_check_for_updates() {
  if (m_on_check_for_updates) m_on_check_for_updates();
}

void MainWindow::invoke_toggle_export_bit_depth() {
  if (m_on_toggle_export_bit_depth) m_on_toggle_export_bit_depth();
}

void MainWindow::invoke_cycle_export_format() {
  if (m_on_cycle_export_format) m_on_cycle_export_format();
}

// The key is passed on by reference, so a handler that needs it after the call has to take a copy.
void MainWindow::invoke_open_link(const QString& key) {
  if (m_on_open_link) m_on_open_link(key);
}

void MainWindow::invoke_test_all_modules() {
  if (m_on_test_all_modules) m_on_test_all_modules();
}

void MainWindow::invoke_dismiss_update() {
  if (m_on_dismiss_update) m_on_dismiss_update();
}

void MainWindow::invoke_download_update() {
  if (m_on_download_update) m_on_download_update();
}

void MainWindow::invoke_show_about() {
  if (m_on_show_about) m_on_show_about();
}

void MainWindow::invoke_export_current() {
  if (m_on_export_current) m_on_export_current();
}

void MainWindow::invoke_generate() {
  if (m_on_generate) m_on_generate();
}

void MainWindow::invoke_generate_new_variant() {
  if (m_on_generate_new_variant) m_on_generate_new_variant();
}

// Asks the handler for a mode but does not write m_activeMode; the property follows only when
// setActiveMode() is called. It uses a different callback from invoke_mode_changed(), and neither
// triggers the other.
void MainWindow::invoke_set_mode(int mode) {
  if (m_on_set_mode) m_on_set_mode(mode);
}

void MainWindow::invoke_open_audio_file() {
  if (m_on_open_audio_file) m_on_open_audio_file();
}

void MainWindow::invoke_redo() {
  if (m_on_redo) m_on_redo();
}

void MainWindow::invoke_show_settings() {
  if (m_on_show_settings) m_on_show_settings();
}

void MainWindow::invoke_undo() {
  if (m_on_undo) m_on_undo();
}

void MainWindow::invoke_mode_changed(int mode) {
  if (m_on_mode_changed) m_on_mode_changed(mode);
}

// Says that something was edited, not what. A handler that needs the values has to read them
// itself, so the properties must be stored before this is called.
void MainWindow::invoke_ambient_params_edited() {
  if (m_on_ambient_params_edited) m_on_ambient_params_edited();
}

void MainWindow::invoke_dreamscape_panel_event() {
  if (m_on_dreamscape_panel_event) m_on_dreamscape_panel_event();
}

void MainWindow::invoke_clear_chain_preset() {
  if (m_on_clear_chain_preset) m_on_clear_chain_preset();
}

void MainWindow::invoke_select_custom_preset(int index) {
  if (m_on_select_custom_preset) m_on_select_custom_preset(index);
}

void MainWindow::invoke_edit_chain_preset() {
  if (m_on_edit_chain_preset) m_on_edit_chain_preset();
}

void MainWindow::invoke_select_preset(int index) {
  if (m_on_select_preset) m_on_select_preset(index);
}

void MainWindow::invoke_select_style(int index) {
  if (m_on_select_style) m_on_select_style(index);
}

void MainWindow::invoke_module_search_edited() {
  if (m_on_module_search_edited) m_on_module_search_edited();
}

void MainWindow::invoke_copy_seed() {
  if (m_on_copy_seed) m_on_copy_seed();
}

// Takes a module id, whereas the calls on modules already in the chain take int positions.
void MainWindow::invoke_add_module(const QString& moduleId) {
  if (m_on_add_module) m_on_add_module(moduleId);
}

// Both positions have the same type, so swapping them compiles and asks for the opposite move.
// Neither is checked for range or for being equal.
void MainWindow::invoke_move_module(int from, int to) {
  if (m_on_move_module) m_on_move_module(from, to);
}

// Module comes first and parameter second, the same order as in invoke_reroll_module_seed(). The
// value is forwarded without clamping.
void MainWindow::invoke_set_module_param(int module, int param, float value) {
  if (m_on_set_module_param) m_on_set_module_param(module, param, value);
}

void MainWindow::invoke_remove_module(int index) {
  if (m_on_remove_module) m_on_remove_module(index);
}

void MainWindow::invoke_reroll_module_seed(int module, int param) {
  if (m_on_reroll_module_seed) m_on_reroll_module_seed(module, param);
}

void MainWindow::invoke_roll_random_chain() {
  if (m_on_roll_random_chain) m_on_roll_random_chain();
}

void MainWindow::invoke_clear_chain() {
  if (m_on_clear_chain) m_on_clear_chain();
}

void MainWindow::invoke_reroll_random_chain() {
  if (m_on_reroll_random_chain) m_on_reroll_random_chain();
}

void MainWindow::invoke_set_module_amount(int index, float amount) {
  if (m_on_set_module_amount) m_on_set_module_amount(index, amount);
}

// Sends only the index and not the wanted state, so two calls are two toggles. A caller must not
// repeat it to make sure it arrived.
void MainWindow::invoke_toggle_module_bypass(int index) {
  if (m_on_toggle_module_bypass) m_on_toggle_module_bypass(index);
}

void MainWindow::invoke_toggle_module_expanded(int index) {
  if (m_on_toggle_module_expanded) m_on_toggle_module_expanded(index);
}

void MainWindow::invoke_clear_input() {
  if (m_on_clear_input) m_on_clear_input();
}

void MainWindow::invoke_reset_filter() {
  if (m_on_reset_filter) m_on_reset_filter();
}

// Carries no limits, so store both through setFilterLow() and setFilterHigh() first; otherwise a
// handler reading the properties works with the previous range.
void MainWindow::invoke_filter_changed() {
  if (m_on_filter_changed) m_on_filter_changed();
}

void MainWindow::invoke_toggle_filter() {
  if (m_on_toggle_filter) m_on_toggle_filter();
}

void MainWindow::invoke_toggle_input_preview() {
  if (m_on_toggle_input_preview) m_on_toggle_input_preview();
}

void MainWindow::invoke_seek_input_preview(float position) {
  if (m_on_seek_input_preview) m_on_seek_input_preview(position);
}

void MainWindow::invoke_input_volume_changed(float volume) {
  if (m_on_input_volume_changed) m_on_input_volume_changed(volume);
}

void MainWindow::invoke_import_audio() {
  if (m_on_import_audio) m_on_import_audio();
}

void MainWindow::invoke_reset_selection() {
  if (m_on_reset_selection) m_on_reset_selection();
}

// As with the filter, the bounds are not passed, so they have to be in their properties before
// this call.
void MainWindow::invoke_selection_changed() {
  if (m_on_selection_changed) m_on_selection_changed();
}

void MainWindow::invoke_toggle_selection() {
  if (m_on_toggle_selection) m_on_toggle_selection();
}

// Only forwards the request. m_generating stays as it is until setGenerating(false) is called, so
// views bound to it go on showing a running generation until then.
void MainWindow::invoke_cancel_generation() {
  if (m_on_cancel_generation) m_on_cancel_generation();
}

void MainWindow::invoke_generate_dreamscape() {
  if (m_on_generate_dreamscape) m_on_generate_dreamscape();
}

void MainWindow::invoke_generate_custom() {
  if (m_on_generate_custom) m_on_generate_custom();
}

void MainWindow::invoke_clear_library() {
  if (m_on_clear_library) m_on_clear_library();
}

void MainWindow::invoke_remove_result(int index) {
  if (m_on_remove_result) m_on_remove_result(index);
}

// Has no index, so the handler behind invoke_remove_result() has to keep what is needed to bring a
// result back.
void MainWindow::invoke_undo_remove_result() {
  if (m_on_undo_remove_result) m_on_undo_remove_result();
}

void MainWindow::invoke_dismiss_removed_notice() {
  if (m_on_dismiss_removed_notice) m_on_dismiss_removed_notice();
}

// Leaves m_toastVisible unchanged; whoever handles the closing has to call setToastVisible(false)
// if the property should follow.
void MainWindow::invoke_toast_closed() {
  if (m_on_toast_closed) m_on_toast_closed();
}

void MainWindow::invoke_export_result(int index) {
  if (m_on_export_result) m_on_export_result(index);
}

void MainWindow::invoke_toggle_layers_mode() {
  if (m_on_toggle_layers_mode) m_on_toggle_layers_mode();
}

void MainWindow::invoke_master_volume_changed(float volume) {
  if (m_on_master_volume_changed) m_on_master_volume_changed(volume);
}

void MainWindow::invoke_toggle_result_loop(int index) {
  if (m_on_toggle_result_loop) m_on_toggle_result_loop(index);
}

// Index first, then position. Since int and float convert into each other implicitly, swapped
// arguments would still compile, with the position cut to a whole number: 0.75 would become index
// 0.
void MainWindow::invoke_seek_result(int index, float position) {
  if (m_on_seek_result) m_on_seek_result(index, position);
}

void MainWindow::invoke_set_result_volume(int index, float volume) {
  if (m_on_set_result_volume) m_on_set_result_volume(index, volume);
}

// Does not set m_resultPlaying or m_playingResultIndex. These describe playback only as far as the
// code that starts and stops it reports back through their setters.
void MainWindow::invoke_play_result(int index) {
  if (m_on_play_result) m_on_play_result(index);
}

void MainWindow::invoke_stop_all_playback() {
  if (m_on_stop_all_playback) m_on_stop_all_playback();
}

void MainWindow::invoke_pause_result(int index) {
  if (m_on_pause_result) m_on_pause_result(index);
}

void MainWindow::invoke_use_result_recipe(int index) {
  if (m_on_use_result_recipe) m_on_use_result_recipe(index);
}

// Carries no index, unlike invoke_request_delete_preset(), so the choice made at the request has
// to be remembered until the confirmation arrives.
void MainWindow::invoke_confirm_delete_preset() {
  if (m_on_confirm_delete_preset) m_on_confirm_delete_preset();
}

void MainWindow::invoke_open_save_preset() {
  if (m_on_open_save_preset) m_on_open_save_preset();
}

void MainWindow::invoke_edit_seed() {
  if (m_on_edit_seed) m_on_edit_seed();
}

void MainWindow::invoke_request_delete_preset(int index) {
  if (m_on_request_delete_preset) m_on_request_delete_preset(index);
}

// Three strings of the same type in the order name, icon, description; a mix-up is not caught by
// the compiler. They come from the arguments and not from the m_savePreset fields, which may hold
// something else at that moment.
void MainWindow::invoke_save_preset(const QString& name, const QString& icon, const QString& description) {
  if (m_on_save_preset) m_on_save_preset(name, icon, description);
}

// Hands the text over exactly as entered, without parsing it or touching m_seedText. A handler
// that rejects it can report that through setSeedError().
void MainWindow::invoke_apply_seed(const QString& text) {
  if (m_on_apply_seed) m_on_apply_seed(text);
}

}  // namespace nimbral::ui
