// The source panel: trim region and its labels, the band filter switch and label, the placeholder waveform.
#include "app/controller/SourceDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/controller/AppController.h"

namespace nimbral {

// Zero, negative and not-a-number input all fail the comparison and give "0:00". Minutes are not
// carried into hours: 3725 s gives "62:05".
std::string formatTruncatedMinSec(double seconds) {
  const long whole = seconds > 0.0 ? static_cast<long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::vector<float> placeholderWaveformValues() {
  std::vector<float> values(60);
  for (int i = 0; i < 60; ++i) {
    // The step is about pi / 60, so t runs from 0 to just under pi. The factor sin(t) then makes
    // the shape start at 0, swell in the middle and fade out, and the absolute value keeps the
    // bars from going negative.
    const float t = static_cast<float>(i) * 0.052359883f;
    const float shape = 0.08f * std::sin(13.0f * t + 2.8f) + 0.15f * std::sin(7.0f * t + 1.2f) +
                        0.3f * std::sin(3.0f * t + 0.5f) + 0.15f;
    values[i] = std::fabs(shape * std::sin(t));
  }
  return values;
}

void AppController::setPlaceholderWaveform() {
  root->setPlaceholderWaveform(std::make_shared<ui::FloatListModel>(placeholderWaveformValues()));
}

// The common path for selection edits: stores the normalized region, works out whether the
// playhead now lies outside it, then redraws the labels. The previous selection is still needed as
// an argument when the new one is computed.
void AppController::applySelection(std::optional<SampleRegion> region) {
  selection = normalizeSelection(region, selection, inputDuration);
  playheadOutsideSelection = false;
  if (selection && inputDuration > 0.0f && root->inputPosition() >= 0.0f &&
      (inputPlayer.isPlaying() || inputPlayer.isPaused())) {
    const auto [startFraction, endFraction] = selectionToFractions(*selection, inputDuration);
    const double progress = inputPlayer.progress();
    // The end is exclusive: with fractions 0.25 and 0.5, a progress of 0.25 is inside and 0.5 is
    // outside.
    if (progress < startFraction || progress >= endFraction) playheadOutsideSelection = true;
  }
  // A playing preview that the edit left behind goes on from the new start instead of stopping as if
  // it had reached the selection's end.
  returnToSelection = playheadOutsideSelection;
  // Runs last because it reads both the new selection and playheadOutsideSelection.
  refreshSelectionDisplay();
}

void AppController::refreshSelectionDisplay() {
  const double a = selection ? selection->start : 0.0;
  const double b = selection ? selection->end : inputDuration;
  // Both ends are rounded before the length is taken, so the three labels agree: 1.4 s to 3.6 s
  // shows as 1 and 4 with a length of 3, where rounding 2.2 would show 2.
  const double c = std::round(std::max(a, 0.0));
  const double d = std::round(std::max(b, 0.0));
  root->setSelectionRangeText(toQ(formatMinSec(c)) + QStringLiteral(" \u2013 ") + toQ(formatMinSec(d)));
  root->setSelectionLengthText(QStringLiteral("(") + toQ(formatMinSec(d - c)) + QStringLiteral(")"));
  root->setSelectionEmpty(!selection.has_value());
  // One second as a fraction of the input, 0.025 for 40 s. An input shorter than a second is held
  // to 1, the full width, and 0.05 stands in while no duration is known.
  root->setSelectionMinSpan(inputDuration > 0.0f ? std::min(1.0f / inputDuration, 1.0f) : 0.05f);
  root->setInputDurationText(toQ(formatTruncatedMinSec(selection ? b - a : inputDuration)));
  // While the playhead is outside the selection its shown position is left untouched, since it
  // would not fit the new range.
  if (!playheadOutsideSelection && root->inputPosition() >= 0.0f &&
      (inputPlayer.isPlaying() || inputPlayer.isPaused())) {
    const double origin = selection ? selection->start : 0.0;
    root->setInputPosition(inputPlayer.progress());
    // The time counts from the selection's start, and a position before it shows as 0.
    root->setInputPositionText(toQ(formatMinSec(std::max(0.0, inputPlayer.positionSeconds() - origin))));
  }
}

// Also turns the switch off, unlike resetSelectionHandles, and drops any pending return of the
// playhead.
void AppController::resetSelection() {
  selectionEnabled = false;
  selectionStartFraction = 0.0f;
  selectionEndFraction = 1.0f;
  selection.reset();
  playheadOutsideSelection = false;
  returnToSelection = false;
  root->setSelectionEnabled(false);
  root->setSelectionStart(0.0f);
  root->setSelectionEnd(1.0f);
  refreshSelectionDisplay();
}

// Forgets the handle positions as well as the cuts, so switching the filter on afterwards starts
// from the full range.
void AppController::resetFilter() {
  filterEnabled = false;
  filterLowHandle = 0.0f;
  filterHighHandle = 1.0f;
  filterLowHz = filterHighHz = 0.0;
  root->setFilterEnabled(false);
  root->setFilterLow(0.0f);
  root->setFilterHigh(1.0f);
  refreshFilterLabel();
  inputPlayer.setFilters(0.0, 0.0);
}

// Reads the stored frequencies, so callers update those first. Both at 0 or below counts as
// bypassed.
void AppController::refreshFilterLabel() {
  root->setFilterRangeText(toQ(formatFilterLabel(SourceFilter{filterLowHz, filterHighHz})));
  root->setFilterBypassed(filterLowHz <= 0.0 && filterHighHz <= 0.0);
}

// Does nothing without an input or during a generation. Switching off zeroes the frequencies but
// keeps the handles, so switching on again derives the same cuts from them.
void AppController::toggleFilter() {
  if (inputPath.empty() || generating.load()) return;
  if (!filterEnabled) {
    filterEnabled = true;
    root->setFilterEnabled(true);
    root->setFilterLow(filterLowHandle);
    root->setFilterHigh(filterHighHandle);
    const SourceFilter cuts = sliderToFrequency(filterLowHandle, filterHighHandle);
    filterLowHz = cuts.lowCutHz;
    filterHighHz = cuts.highCutHz;
    if (cuts.isActive()) {
      showToast(QStringLiteral("Filter on - keeping ") + toQ(formatFilterLabel(cuts)), 0);
    }
  } else {
    // Taken before the frequencies are zeroed; a filter that cut nothing is switched off without a
    // notice.
    const bool wasCutting = filterLowHz > 0.0 || filterHighHz > 0.0;
    filterEnabled = false;
    root->setFilterEnabled(false);
    filterLowHz = filterHighHz = 0.0;
    if (wasCutting) showToast(QStringLiteral("Filter off - the sample will be used as is"), 0);
  }
  refreshFilterLabel();
  inputPlayer.setFilters(filterLowHz, filterHighHz);
}

// Switching off applies no region but keeps the two fractions, so switching on brings the same
// selection back.
void AppController::toggleSelection() {
  if (inputPath.empty() || generating.load()) return;
  if (!selectionEnabled) {
    selectionEnabled = true;
    root->setSelectionEnabled(true);
    root->setSelectionStart(selectionStartFraction);
    root->setSelectionEnd(selectionEndFraction);
    applySelection(fractionsToSelection(selectionStartFraction, selectionEndFraction, inputDuration));
  } else {
    selectionEnabled = false;
    root->setSelectionEnabled(false);
    applySelection(std::nullopt);
  }
}

// Opens the handles to the full range and leaves selectionEnabled as it is.
void AppController::resetSelectionHandles() {
  selectionStartFraction = 0.0f;
  selectionEndFraction = 1.0f;
  root->setSelectionStart(0.0f);
  root->setSelectionEnd(1.0f);
  applySelection(std::nullopt);
}

// The fractions are stored as well as applied, because toggleSelection restores the selection from
// them.
void AppController::onSelectionChanged() {
  selectionStartFraction = root->selectionStart();
  selectionEndFraction = root->selectionEnd();
  applySelection(fractionsToSelection(selectionStartFraction, selectionEndFraction, inputDuration));
}

void AppController::resetFilterHandles() {
  filterLowHandle = 0.0f;
  filterHighHandle = 1.0f;
  root->setFilterLow(0.0f);
  root->setFilterHigh(1.0f);
  filterLowHz = filterHighHz = 0.0;
  refreshFilterLabel();
  inputPlayer.setFilters(0.0, 0.0);
}

// Takes the moved handles over, derives the frequencies and passes them to the label and the
// player, so a running preview and the label use the same cuts.
void AppController::onFilterChanged() {
  filterLowHandle = root->filterLow();
  filterHighHandle = root->filterHigh();
  const SourceFilter cuts = sliderToFrequency(filterLowHandle, filterHighHandle);
  filterLowHz = cuts.lowCutHz;
  filterHighHz = cuts.highCutHz;
  refreshFilterLabel();
  inputPlayer.setFilters(filterLowHz, filterHighHz);
}

}  // namespace nimbral
