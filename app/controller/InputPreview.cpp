// The input preview: play, pause and seek the loaded input, kept inside the active selection.
#include <cstdio>

#include "app/controller/AppController.h"

namespace nimbral {

// Moves the playhead to the selection's start when it lies outside. The last 0.001 counts as
// outside too: with fractions 0.2 to 0.4, a position of 0.3995 goes back to 0.2 instead of
// stopping almost at once.
void AppController::keepInputInsideSelection() {
  if (!selection || inputDuration <= 0.0f) return;
  const auto [start, end] = selectionToFractions(*selection, inputDuration);
  const double position = inputPlayer.progress();
  if (position < start || position >= end - 0.001) inputPlayer.seek(static_cast<float>(start));
}

// Loads the file and plays it from a stopped state. If loading fails nothing plays, and the next
// transport tick puts the display back to stopped.
void AppController::startInputPreviewPlayer() {
  if (desktopHooks.previewOutputDevices) inputPlayer.setDeviceFactory(desktopHooks.previewOutputDevices);
  if (!inputPlayer.loadFile(inputPath)) return;
  // The two volumes multiply: 0.8 for the input and 0.5 for the master play at 0.4.
  inputPlayer.setVolume(root->inputVolume() * root->masterVolume());
  // A disabled filter is passed as 0.0 for both limits. Volume and filters are set before play()
  // so that the first sound already has them.
  inputPlayer.setFilters(filterEnabled ? filterLowHz : 0.0, filterEnabled ? filterHighHz : 0.0);
  inputPlayer.play();
}

void AppController::startInputTransportTimer() {
  // Drops the timer's earlier connections first; otherwise each start would add one more tick
  // handler per timeout.
  QObject::disconnect(&inputTransportTimer, nullptr, nullptr, nullptr);
  QObject::connect(&inputTransportTimer, &QTimer::timeout, [this] { tickInputTransport(); });
  startTimer(inputTransportTimer, 33, false);
}

void AppController::toggleInputPreview() {
  if (inputPath.empty()) return;
  if (inputPlayer.isPlaying()) {
    inputPlayer.pause();
    root->setInputPreviewPlaying(false);
    inputTransportTimer.stop();
    return;
  }
  if (inputPlayer.isPaused()) {
    // A paused player already has its file, so it is moved before it sounds again. A stopped one
    // must first load the file in the branch below, and is moved after that.
    keepInputInsideSelection();
    inputPlayer.resume();
  } else {
    startInputPreviewPlayer();
    keepInputInsideSelection();
  }
  root->setInputPreviewPlaying(true);
  startInputTransportTimer();
}

// Seeking also starts playback. A stopped player is started here, a paused one is resumed after
// the seek, and a playing one only moves, as its timer already runs.
void AppController::seekInputPreview(float position) {
  if (inputPath.empty()) return;
  bool startedHere = false;
  if (!inputPlayer.isPlaying() && !inputPlayer.isPaused()) {
    startInputPreviewPlayer();
    startedHere = true;
  }
  double fraction = position;
  if (selection && inputDuration > 0.0f) {
    const auto [start, end] = selectionToFractions(*selection, inputDuration);
    // Kept just below the end, since a position at the end would make the next tick stop the
    // preview.
    fraction = clampPlayhead(fraction, start, end - 0.001);
  }
  inputPlayer.seek(static_cast<float>(fraction));
  showInputPosition(fraction, fraction * inputPlayer.durationSeconds());
  if (!startedHere) {
    if (inputPlayer.isPlaying()) return;
    inputPlayer.resume();
  }
  root->setInputPreviewPlaying(true);
  startInputTransportTimer();
}

void AppController::tickInputTransport() {
  const auto stopPreview = [this] {
    root->setInputPreviewPlaying(false);
    root->setInputPosition(-1.0f);
    root->setInputPositionText(QStringLiteral("0:00"));
    inputTransportTimer.stop();
    inputPlayer.stop();
    selectionTracked = false;
  };
  if (!inputPlayer.isPlaying()) {
    stopPreview();
    returnToSelection = false;
    return;
  }
  double seconds = inputPlayer.positionSeconds();
  double position = inputPlayer.progress();
  if (selection && inputDuration > 0.0f) {
    const auto [start, end] = selectionToFractions(*selection, inputDuration);
    // A selection that differs from the one seen at the last tick gets one tick of grace: the
    // playhead is neither moved nor stopped until the next tick finds the selection unchanged.
    const bool changed = selectionTracked && lastSelection != selection;
    lastSelection = selection;
    selectionTracked = true;
    if (!changed) {
      if (position >= start && position < end) {
        returnToSelection = false;
      } else if (position >= end && !returnToSelection) {
        stopPreview();
        return;
      } else {
        inputPlayer.seek(static_cast<float>(start));
        position = start;
        seconds = selection->start;
      }
    }
  } else {
    selectionTracked = false;
  }
  showInputPosition(position, seconds);
}

void AppController::showInputPosition(double fraction, double seconds) {
  root->setInputPosition(static_cast<float>(fraction));
  // The time shown counts from the selection's start: 12.5 s with a start of 10 s shows as 2.5 s.
  // A playhead before the start shows as zero, not as a negative time.
  const double start = selection ? selection->start : 0.0;
  root->setInputPositionText(toQ(transportLabel(static_cast<float>(std::max(seconds - start, 0.0)))));
}

}  // namespace nimbral
