// Result cards that play: up to three layers with ramped gains, decoding on a worker, and the 33 ms
// transport tick that writes each card's time and progress.
#include <cmath>
#include <cstdio>

#include "app/controller/AppController.h"
#include "core/ThreadSignalStack.h"

namespace nimbral {

namespace {
// Plays result cards as layers that are identified by result path, so they survive cards moving in
// the list. playResult and seekResult obtain a layer, then either use the shared outputPlayer at
// once or decode the file through loadLayerAsync, whose answer returns in onLayerLoaded and runs
// the waiting start or seek. layerLoadSerial marks the current decode, and answers with an older
// serial are dropped. While something plays, tickOutputTransport ramps the gains, removes ended
// layers and refreshes the cards; refreshCardTransport derives the shared transport state from the
// last layer.
constexpr float kGainStep = 0.11f;
const QString kLayersMax = QStringLiteral("3 layers max - pause one to add another");
}  // namespace

// Fractions of a second are cut off and minutes are not wrapped into hours: 75.9 gives "1:15" and
// 3600 gives "60:00".
std::string transportLabel(float seconds) {
  const int t = static_cast<int>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", t / 60, t % 60);
  return text;
}

// Only the card whose path is the current output can play straight from the engine's buffer; other
// cards need their file decoded.
bool AppController::cardUsesOutputPlayer(int card) const {
  return outputPlayer.isLoaded() && !currentOutputPath.empty() && card >= 0 &&
         card < static_cast<int>(resultPaths.size()) && resultPaths[static_cast<std::size_t>(card)] == currentOutputPath;
}

// The pointer leads into layers, so look the layer up again after adding or removing one.
PlaybackLayer* AppController::findPlaybackLayer(const std::string& path) {
  for (PlaybackLayer& layer : layers)
    if (layer.resultPath == path) return &layer;
  return nullptr;
}

// Returns -1 when the layer's card is no longer in the list.
int AppController::resultIndexOfLayer(const PlaybackLayer& layer) const {
  for (std::size_t i = 0; i < resultPaths.size(); ++i)
    if (resultPaths[i] == layer.resultPath) return static_cast<int>(i);
  return -1;
}

// Null for a layer that has neither the shared output player nor one of its own, so callers check
// the result.
AudioPlayback* AppController::layerPlayer(PlaybackLayer& layer) {
  if (layer.usesOutputPlayer) return &outputPlayer;
  return layer.player.get();
}

bool AppController::isCardLooping(int card) const {
  const ui::ResultData* row = root->results()->rowAt(card);
  return row ? row->looping : true;
}

// A loading layer does not count, since its player is still busy with the decode on the worker.
int AppController::countPlayingLayers() {
  int count = 0;
  for (PlaybackLayer& layer : layers) {
    AudioPlayback* player = layerPlayer(layer);
    if (!layer.loading && player && player->isPlaying()) ++count;
  }
  return count;
}

void AppController::updateLayerGains() {
  const int playing = countPlayingLayers();
  // Dividing by the square root keeps the mix at a roughly even loudness: 1.0 for one layer, about
  // 0.707 for two and 0.577 for three. Only the target is set here; the tick moves the actual gain
  // towards it.
  const float target = playing < 2 ? 1.0f : 1.0f / std::sqrt(static_cast<float>(playing));
  for (PlaybackLayer& layer : layers) layer.targetGain = target;
}

void AppController::applyLayerVolume(PlaybackLayer& layer) {
  AudioPlayback* player = layerPlayer(layer);
  if (!player) return;
  const ui::ResultData* row = root->results()->rowAt(resultIndexOfLayer(layer));
  // Master volume, the card's own volume and the layer gain multiply; a layer without a row counts
  // as card volume 1.
  player->setVolume(root->masterVolume() * (row ? row->volume : 1.0f) * layer.gain);
}

// Returns the card's existing layer or makes a new one, without starting playback. Outside layers
// mode the others are stopped first. The returned pointer holds only until layers changes again.
PlaybackLayer* AppController::ensurePlaybackLayer(int card, bool addToLayers) {
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return nullptr;
  const std::string& path = resultPaths[static_cast<std::size_t>(card)];
  if (PlaybackLayer* existing = findPlaybackLayer(path)) return existing;
  if (!addToLayers) {
    stopAllLayers();
  } else if (layers.size() >= 3) {
    bool freed = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      AudioPlayback* player = layerPlayer(layers[i]);
      // Only a loaded, paused layer gives up its place, the earliest added first. If all three are
      // playing or loading, the request is refused with a toast.
      if (!layers[i].loading && player && player->isPaused()) {
        removePlaybackLayer(static_cast<int>(i));
        freed = true;
        break;
      }
    }
    if (!freed) {
      showToast(kLayersMax, 3);
      return nullptr;
    }
  }
  PlaybackLayer layer;
  layer.resultPath = path;
  layer.usesOutputPlayer = cardUsesOutputPlayer(card);
  if (!layer.usesOutputPlayer) {
    layer.player = desktopHooks.layerOutputDevices ? std::make_shared<AudioPlayback>(desktopHooks.layerOutputDevices)
                                                   : std::make_shared<AudioPlayback>();
  }
  layers.push_back(std::move(layer));
  return &layers.back();
}

void AppController::removePlaybackLayer(int index) {
  if (index < 0 || index >= static_cast<int>(layers.size())) return;
  PlaybackLayer& layer = layers[static_cast<std::size_t>(index)];
  // A player whose decode still runs belongs to its worker until the decode ends; the stale serial
  // makes its answer do nothing.
  if (layer.loading) {
    ++layerLoadSerial;
    pendingLayerPath.clear();
    root->setLoadingResultIndex(-1);
  } else if (AudioPlayback* player = layerPlayer(layer)) {
    player->stop();
  }
  // The card has to be found before the erase below, which ends the layer reference.
  const int card = resultIndexOfLayer(layer);
  if (const ui::ResultData* row = root->results()->rowAt(card)) {
    ui::ResultData changed = *row;
    changed.playing = false;
    changed.positionText = QStringLiteral("0:00");
    // A progress of -1 stands for a card without a playback position.
    changed.progress = -1.0f;
    root->results()->setRowData(card, changed);
  }
  const bool usedOutput = layer.usesOutputPlayer;
  // If a decode is still running, the worker's own shared pointer keeps the player alive past this
  // erase.
  layers.erase(layers.begin() + index);
  // The output layer is already out of the list here, so releasePrimaryLayer finds nothing more to
  // remove and goes on to unload the player.
  if (usedOutput && primaryLayerActive) releasePrimaryLayer();
  updateLayerGains();
}

void AppController::removeLayerOfPath(const std::string& path) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].resultPath == path) {
      removePlaybackLayer(static_cast<int>(i));
      break;
    }
  }
  refreshCardTransport();
}

void AppController::stopAllLayers() {
  while (!layers.empty()) removePlaybackLayer(static_cast<int>(layers.size()) - 1);
  // removePlaybackLayer resets only the card's row, so the shared transport state has to be reset
  // here.
  playingCardIndex = -1;
  lastPlayedResultIndex = -1;
  root->setPlayingResultIndex(-1);
  root->setResultPaused(false);
  root->setOutputPositionText(QStringLiteral("0:00"));
  root->setOutputPosition(-1.0f);
  root->setPlayingLayerCount(0);
  outputTransportTimer.stop();
  ++layerLoadSerial;
  pendingLayerPath.clear();
  root->setLoadingResultIndex(-1);
}

// Frees the engine's output ahead of a render. The release is called even when no layer used the
// output player, because a finished result can still be held there.
void AppController::stopOutputLayerForRender() {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].usesOutputPlayer) {
      removePlaybackLayer(static_cast<int>(i));
      break;
    }
  }
  refreshCardTransport();
  releasePrimaryLayer();
}

void AppController::playResult(int card) {
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return;
  // Asked before ensurePlaybackLayer, which may stop layers and with them unload the output
  // player.
  const bool viaOutput = cardUsesOutputPlayer(card);
  if (PlaybackLayer* layer = findPlaybackLayer(resultPaths[static_cast<std::size_t>(card)])) {
    AudioPlayback* player = layerPlayer(*layer);
    // Only a paused layer is resumed; one that is loading or already playing is left as it is.
    if (layer->loading || !player || !player->isPaused()) return;
    // A copy, because the removals below can shift or destroy the layer this path came from. That
    // is also why the layer is looked up again afterwards.
    const std::string path = layer->resultPath;
    if (!layersMode) {
      for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i)
        if (layers[static_cast<std::size_t>(i)].resultPath != path) removePlaybackLayer(i);
      layer = findPlaybackLayer(path);
      // Paused layers do not count here, so only three that are actually playing block the resume.
      if (!layer) return;
    } else if (countPlayingLayers() >= 3) {
      showToast(kLayersMax, 3);
      return;
    }
    layerPlayer(*layer)->resume();
    updateLayerGains();
    // The resumed layer starts at its target gain, while those already playing ramp to theirs in
    // the tick.
    layer->gain = layer->targetGain;
    applyLayerVolume(*layer);
    root->setResultPaused(false);
    refreshCardTransport();
    startOutputTransportTimer();
    return;
  }
  if (!ensurePlaybackLayer(card, layersMode)) return;
  if (viaOutput) {
    startCardPlayback(card, true);
  } else {
    // The completion takes the card index found when the decode ends, since cards may have been
    // removed or added meanwhile.
    loadLayerAsync(card, [this](int index) { startCardPlayback(index, false); });
  }
}

void AppController::pauseResult(int card) {
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return;
  PlaybackLayer* layer = findPlaybackLayer(resultPaths[static_cast<std::size_t>(card)]);
  if (!layer || layer->loading) return;
  AudioPlayback* player = layerPlayer(*layer);
  if (!player || !player->isPlaying()) return;
  player->pause();
  updateLayerGains();
  refreshCardTransport();
}

void AppController::seekResult(int card, float fraction) {
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return;
  const bool viaOutput = cardUsesOutputPlayer(card);
  PlaybackLayer* layer = ensurePlaybackLayer(card, layersMode);
  if (!layer) return;
  if (viaOutput) {
    // loadedPath is set only after a successful decode, so a mismatch means that the player has no
    // audio of this card yet and the seek must wait for it.
    seekCardPlayback(card, true, fraction);
  } else if (layer->loadedPath != resultPaths[static_cast<std::size_t>(card)]) {
    loadLayerAsync(card, [this, fraction](int index) { seekCardPlayback(index, false, fraction); });
  } else {
    seekCardPlayback(card, false, fraction);
  }
}

// Needs an existing layer for the card. A layer that is already decoded runs the completion at
// once, on the caller's thread; otherwise it runs from onLayerLoaded.
void AppController::loadLayerAsync(int card, std::function<void(int)> completion) {
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return;
  const std::string path = resultPaths[static_cast<std::size_t>(card)];
  PlaybackLayer* layer = findPlaybackLayer(path);
  if (!layer) return;
  if (layer->loadedPath == path) {
    layer->loading = false;
    completion(card);
    return;
  }
  // A second request for the path being decoded is dropped along with its completion; the first
  // request's completion still runs.
  if (pendingLayerPath == path) return;
  // The new serial makes the answer of any earlier decode stale.
  const int serial = ++layerLoadSerial;
  pendingLayerPath = path;
  layer->loading = true;
  layer->loadSerial = serial;
  root->setLoadingResultIndex(card);
  // The thread object must be joined before it is replaced, so this waits for an earlier decode to
  // end.
  if (layerLoadThread.joinable()) layerLoadThread.join();
  // The player is captured as a shared pointer, so removing the layer does not destroy it during
  // loadFile.
  layerLoadThread = threadWithSignalStack([this, path, serial, player = layer->player, completion = std::move(completion),
                                 token = WeakAliveToken(aliveToken)] {
    const bool success = player && player->loadFile(path);
    postToUi(token, [this, path, serial, success, completion] { onLayerLoaded(path, serial, success, completion); });
  });
}

void AppController::onLayerLoaded(const std::string& path, int serial, bool success,
                                  const std::function<void(int)>& completion) {
  // Checked before anything is reset: with a newer serial, pendingLayerPath and the loading mark
  // belong to another request.
  if (serial != layerLoadSerial.load()) return;
  pendingLayerPath.clear();
  root->setLoadingResultIndex(-1);
  PlaybackLayer* layer = findPlaybackLayer(path);
  // The layer may have been removed during the decode, or replaced by a new one for the same path.
  if (!layer || layer->loadSerial != serial) return;
  if (success) {
    layer->loadedPath = path;
    layer->loading = false;
    const int card = resultIndexOfLayer(*layer);
    if (card >= 0) completion(card);
    return;
  }
  layer->loadedPath.clear();
  layer->loading = false;
  root->setStatusMessage(QStringLiteral("Failed to load audio"));
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (&layers[i] == layer) {
      removePlaybackLayer(static_cast<int>(i));
      break;
    }
  }
  // With the failed layer gone, the engine's output is let go too unless a layer still plays it.
  if (primaryLayerActive && !findPlaybackLayer(currentOutputPath)) releasePrimaryLayer();
}

// The common part of starting and seeking. With restart the player begins anew; without it, play
// is called only when the player is neither playing nor paused. Loop, gain and volume are then set
// from the card's row. Returns null when the card or its layer is gone.
AudioPlayback* AppController::engageCardLayer(int card, bool viaOutput, bool restart) {
  // Comes before the layer lookup, because releasing the output can remove a layer and would
  // invalidate the pointer.
  if (!viaOutput && primaryLayerActive && !findPlaybackLayer(currentOutputPath)) releasePrimaryLayer();
  if (card < 0 || card >= static_cast<int>(resultPaths.size())) return nullptr;
  PlaybackLayer* layer = findPlaybackLayer(resultPaths[static_cast<std::size_t>(card)]);
  if (!layer) return nullptr;
  layer->loading = false;
  AudioPlayback* player = layerPlayer(*layer);
  if (!player) return nullptr;
  if (restart || (!player->isPlaying() && !player->isPaused())) player->play();
  player->setLoop(isCardLooping(card));
  updateLayerGains();
  layer->gain = layer->targetGain;
  applyLayerVolume(*layer);
  return player;
}

void AppController::startCardPlayback(int card, bool viaOutput) {
  if (!engageCardLayer(card, viaOutput, true)) return;
  root->setResultPaused(false);
  refreshCardTransport();
  startOutputTransportTimer();
}

void AppController::seekCardPlayback(int card, bool viaOutput, float fraction) {
  AudioPlayback* player = engageCardLayer(card, viaOutput, false);
  if (!player) return;
  player->seek(fraction);
  // The label comes from the requested fraction, not from the player's position: 0.25 of 200 s
  // shows "0:50" at once.
  const QString label = toQ(transportLabel(fraction * player->durationSeconds()));
  if (const ui::ResultData* row = root->results()->rowAt(card)) {
    ui::ResultData changed = *row;
    changed.progress = fraction;
    changed.positionText = label;
    root->results()->setRowData(card, changed);
  }
  root->setOutputPosition(fraction);
  root->setOutputPositionText(label);
  // A seek on a paused card also resumes it.
  if (!player->isPlaying()) player->resume();
  root->setResultPaused(false);
  refreshCardTransport();
  startOutputTransportTimer();
}

// Rewrites the row of each layer from its player's state. The last layer in the list decides which
// card, and whether paused or not, the shared transport shows.
void AppController::refreshCardTransport() {
  int playing = 0;
  for (PlaybackLayer& layer : layers) {
    const int card = resultIndexOfLayer(layer);
    AudioPlayback* player = layerPlayer(layer);
    const bool isPlaying = !layer.loading && player && player->isPlaying();
    const bool isPaused = !layer.loading && player && player->isPaused();
    if (isPlaying) ++playing;
    const ui::ResultData* row = root->results()->rowAt(card);
    // A layer whose card has left the list has no row to write, but it was still counted as
    // playing above.
    if (!row) continue;
    ui::ResultData changed = *row;
    changed.playing = isPlaying;
    changed.progress = (isPlaying || isPaused) ? player->progress() : -1.0f;
    changed.positionText = toQ(transportLabel(player ? player->positionSeconds() : 0.0f));
    root->results()->setRowData(card, changed);
  }
  root->setPlayingLayerCount(playing);
  // Found by the layer's path, so the index follows its card when cards are added or removed above it.
  playingCardIndex = layers.empty() ? -1 : resultIndexOfLayer(layers.back());
  lastPlayedResultIndex = playingCardIndex;
  root->setPlayingResultIndex(playingCardIndex);
  if (layers.empty()) {
    root->setResultPaused(false);
  } else {
    PlaybackLayer& last = layers.back();
    AudioPlayback* player = layerPlayer(last);
    root->setResultPaused(!last.loading && player && player->isPaused());
  }
}

void AppController::tickOutputTransport() {
  // Players pause, resume and end on their own threads a little after being asked: the gains follow
  // the layers that really play.
  updateLayerGains();
  for (PlaybackLayer& layer : layers) {
    // The exact comparison works because the last ramp step assigns the target itself.
    if (layer.gain == layer.targetGain) continue;
    const float distance = layer.targetGain - layer.gain;
    // Going from 1.0 to 0.707 takes three ticks: 0.89, 0.78, then the remaining distance is below
    // the step and the target is taken. A sudden jump in level is avoided.
    layer.gain = std::fabs(distance) > kGainStep ? layer.gain + (distance > 0 ? kGainStep : -kGainStep)
                                                 : layer.targetGain;
    applyLayerVolume(layer);
  }
  // Runs backwards so that a removal does not shift the indices still to be visited.
  for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i) {
    PlaybackLayer& layer = layers[static_cast<std::size_t>(i)];
    // A loading layer's player is neither playing nor paused yet and would be mistaken for one
    // that has ended.
    if (layer.loading) continue;
    AudioPlayback* player = layerPlayer(layer);
    if (!player || (!player->isPlaying() && !player->isPaused())) removePlaybackLayer(i);
  }
  refreshCardTransport();
  if (layers.empty()) {
    root->setOutputPositionText(QStringLiteral("0:00"));
    root->setOutputPosition(-1.0f);
    outputTransportTimer.stop();
    return;
  }
  // With layers only paused or loading there is nothing to move; resuming or a finished load
  // starts the timer again.
  if (countPlayingLayers() == 0) {
    outputTransportTimer.stop();
    return;
  }
  PlaybackLayer& last = layers.back();
  AudioPlayback* player = layerPlayer(last);
  root->setOutputPosition(last.loading || !player ? 0.0f : player->progress());
  root->setOutputPositionText(toQ(transportLabel(player ? player->positionSeconds() : 0.0f)));
}

void AppController::startOutputTransportTimer() {
  // Without the disconnect, each start would add another connection and the tick would run several
  // times per timeout.
  QObject::disconnect(&outputTransportTimer, nullptr, nullptr, nullptr);
  QObject::connect(&outputTransportTimer, &QTimer::timeout, [this] { tickOutputTransport(); });
  startTimer(outputTransportTimer, 33, false);
}

void AppController::toggleResultLoop(int card) {
  const ui::ResultData* row = root->results()->rowAt(card);
  if (!row) return;
  ui::ResultData changed = *row;
  // The choice is kept in the row even when the card has no layer; engageCardLayer reads it at the
  // next start.
  changed.looping = !changed.looping;
  root->results()->setRowData(card, changed);
  if (PlaybackLayer* layer = findPlaybackLayer(resultPaths[static_cast<std::size_t>(card)]))
    if (AudioPlayback* player = layerPlayer(*layer)) player->setLoop(changed.looping);
}

void AppController::setResultVolume(int card, float volume) {
  const ui::ResultData* row = root->results()->rowAt(card);
  if (!row) return;
  ui::ResultData changed = *row;
  changed.volume = volume;
  root->results()->setRowData(card, changed);
  // Remembered as the default only when at most one layer plays, so balancing a mix does not
  // change it.
  if (countPlayingLayers() < 2) defaultCardVolume = volume;
  if (PlaybackLayer* layer = findPlaybackLayer(resultPaths[static_cast<std::size_t>(card)])) applyLayerVolume(*layer);
}

void AppController::toggleLayersMode() {
  layersMode = !layersMode;
  const StoreResult saved = settings.setLayersMode(layersMode);
  root->setLayersMode(layersMode);
  if (layersMode) {
    showToast(QStringLiteral("Layers on - play adds to what's playing"), 0);
  } else if (countPlayingLayers() >= 2) {
    stopAllLayers();
    showToast(QStringLiteral("Layers off - playback stopped"), 0);
  } else {
    refreshCardTransport();
  }
  // After the mode's own notice, which would otherwise hide it.
  reportSettingsSave(saved);
}

}  // namespace nimbral
