// Connects the window's callbacks to the controller's handlers: most at start-up, the menu's 200 ms later.
#include "app/controller/AppController.h"
#include "app/controller/ResultsList.h"
#include "services/ExportFormat.h"

namespace nimbral {

// Routes what happens in the window to the controller's methods, mostly through one-line lambdas
// that capture this, so the controller has to outlive their use. A few hold small rules of their
// own: volumes that multiply, export settings that cycle, and menu commands that depend on the
// active mode. Some menu commands share their handlers with the page's buttons. The two
// removed-result handlers assigned here are not window callbacks: stepThroughHistory calls them
// when an undo or redo step is a result card.
void AppController::wireUiCallbacks() {
  ui::MainWindow& w = *root;
  w.on_import_audio([this] { openAudioFile(); });
  w.on_clear_input([this] { clearInput(); });
  w.on_toggle_selection([this] { toggleSelection(); });
  w.on_reset_selection([this] { resetSelectionHandles(); });
  w.on_selection_changed([this] { onSelectionChanged(); });
  w.on_toggle_filter([this] { toggleFilter(); });
  w.on_reset_filter([this] { resetFilterHandles(); });
  w.on_filter_changed([this] { onFilterChanged(); });
  w.on_select_style([this](int index) { selectStyle(index); });
  w.on_select_preset([this](int index) { selectPreset(index); });
  w.on_mode_changed([this](int mode) { onModeChanged(mode); });
  w.on_ambient_params_edited([this] { onAmbientParamsEdited(); });
  // A slider's new value arrives through its own property; the event that comes with it asks for nothing.
  w.on_dreamscape_panel_event([] {});
  // Goes through a 150 ms timer rather than rendering on the spot.
  w.on_request_background_redraw([this] { startTimer(backgroundRedrawTimer, 150, true); });
  w.on_roll_random_chain([this] { rollRandomChain(); });
  w.on_reroll_random_chain([this] { rollRandomChain(); });
  w.on_clear_chain([this] { clearChain(); });
  w.on_add_module([this](const QString& id) { addModule(toStd(id)); });
  w.on_move_module([this](int from, int to) { moveModule(from, to); });
  w.on_remove_module([this](int index) { removeModule(index); });
  w.on_toggle_module_bypass([this](int index) { toggleModuleBypass(index); });
  w.on_toggle_module_expanded([this](int index) { toggleModuleExpanded(index); });
  w.on_set_module_param([this](int module, int param, float value) { setModuleParam(module, param, value); });
  w.on_reroll_module_seed([this](int module, int param) { rerollModuleSeed(module, param); });
  w.on_set_module_amount([this](int module, float amount) { setModuleSpread(module, amount); });
  w.on_module_search_edited([this] { refreshModulePicker(); });
  w.on_copy_seed([this] { copySeed(); });
  w.on_edit_seed([this] { editSeed(); });
  w.on_apply_seed([this](const QString& text) { applySeed(text); });
  w.on_save_preset([this](const QString& name, const QString& icon, const QString& description) {
    savePreset(name, icon, description);
  });
  w.on_open_save_preset([this] { openSavePreset(); });
  w.on_select_custom_preset([this](int index) { selectCustomPreset(index); });
  w.on_request_delete_preset([this](int index) { requestDeletePreset(index); });
  w.on_confirm_delete_preset([this] { confirmDeletePreset(); });
  w.on_clear_chain_preset([this] { clearChainPreset(); });
  w.on_edit_chain_preset([this] { editChainPreset(); });
  w.on_generate_dreamscape([this] { requestAmbientGeneration(); });
  w.on_generate_custom([this] { requestCustomGeneration(); });
  w.on_cancel_generation([this] { cancelGeneration(); });
  w.on_play_result([this](int card) { playResult(card); });
  w.on_seek_result([this](int card, float fraction) { seekResult(card, fraction); });
  w.on_pause_result([this](int card) { pauseResult(card); });
  w.on_set_result_volume([this](int card, float volume) { setResultVolume(card, volume); });
  w.on_toggle_result_loop([this](int card) { toggleResultLoop(card); });
  w.on_toggle_layers_mode([this] { toggleLayersMode(); });
  w.on_stop_all_playback([this] {
    stopAllLayers();
    stopInputPreview();
  });
  // The master volume scales both the result layers and the input preview, so both are updated
  // here. The preview plays at the product of the two sliders: input 0.5 and master 0.8 give 0.4.
  w.on_master_volume_changed([this](float volume) {
    for (PlaybackLayer& layer : layers) applyLayerVolume(layer);
    inputPlayer.setVolume(root->inputVolume() * volume);
  });
  w.on_export_result([this](int card) { exportResult(card); });
  w.on_remove_result([this](int card) { removeResult(card); });
  w.on_undo_remove_result([this] { undoRemoveResultNotice(); });
  w.on_dismiss_removed_notice([this] {
    removedNoticeTimer.stop();
    root->setResultRemovedNotice(false);
    removedNoticeActive = false;
  });
  w.on_clear_library([this] { clearLibrary(); });
  // Dereferencing removedResult holds because stepThroughHistory passes only entries that are not
  // chain snapshots, and those have it set.
  undoRemovedResult = [this](const UndoEntry& entry) { reinsertResult(*entry.removedResult); };
  redoRemovedResult = [this](const UndoEntry& entry) { reapplyResultRemoval(*entry.removedResult); };
  w.on_use_result_recipe([this](int card) { useResultRecipe(card); });
  w.on_toggle_input_preview([this] { toggleInputPreview(); });
  w.on_seek_input_preview([this](float position) { seekInputPreview(position); });
  // The other half of the same product: whichever slider moves, the other one's current value is
  // read from the window.
  w.on_input_volume_changed([this](float volume) { inputPlayer.setVolume(volume * root->masterVolume()); });
  w.on_open_link([this](const QString& key) { openLink(key); });
  w.on_test_all_modules([this] { runSelfTest(); });
  w.on_download_update([this] { downloadUpdate(); });
  w.on_dismiss_update([this] {
    // The version is read from the window, so the dismissal applies to the one on display.
    updateChecker->dismissVersion(toStd(root->updateVersion()));
    root->setUpdateAvailable(false);
  });
  w.on_check_for_updates([this] { checkForUpdatesNow(); });
  w.on_cycle_export_format([this] {
    const int current = settings.exportFormat;
    // Steps to the next format and wraps after the last: with three formats 0, 1, 2 leads back to
    // 0. A stored value outside the range also restarts at 0.
    const int next = current >= 0 && current < kExportFormatCount - 1 ? current + 1 : 0;
    reportSettingsSave(settings.setExportFormat(next));
    pushExportSettings();
  });
  w.on_toggle_export_bit_depth([this] {
    // Anything other than 16 turns into 16, so an unexpected stored depth comes back to a known
    // one.
    reportSettingsSave(settings.setExportBitDepth(settings.exportBitDepth == 16 ? 24 : 16));
    pushExportSettings();
  });
}

void AppController::wireDeferredCallbacks() {
  ui::MainWindow& w = *root;
  w.on_show_settings([this] { root->setSettingsOpen(true); });
  w.on_show_about([this] { root->setSettingsOpen(true); });
  w.on_set_mode([this](int mode) { root->setActiveMode(mode); });
  w.on_open_audio_file([this] { openAudioFile(); });
  w.on_undo([this] { undoEdit(); });
  w.on_generate_new_variant([this] {
    // Mode 0 is the ambient page; any other value takes the custom chain path, here and in the
    // generate command below.
    if (root->activeMode() != 0) {
      rollRandomChain();
      requestCustomGeneration();
    } else {
      // The new seed has to be rolled first, because the override is parsed from the seed text it
      // leaves in the window.
      rollSeed();
      // With a chain preset applied the page renders the preset's chain, which would otherwise take the
      // chain's own seed and repeat the last render.
      chainPresetSeedOverride = parseSeed64(toStd(root->seedText()));
      requestAmbientGeneration();
      // The override lasts for this one request only, so a later plain generation is not tied to
      // this seed.
      chainPresetSeedOverride.reset();
    }
  });
  w.on_export_current([this] {
    // Exports the result played last, or else the first card. With no results the command does
    // nothing.
    if (lastPlayedResultIndex >= 0) {
      exportResult(lastPlayedResultIndex);
    } else if (root->results()->size() > 0) {
      exportResult(0);
    }
  });
  w.on_generate([this] {
    if (root->activeMode() != 0) {
      requestCustomGeneration();
    } else {
      requestAmbientGeneration();
    }
  });
  w.on_redo([this] { redoEdit(); });
}

}  // namespace nimbral
