// The undo history of Custom chain edits (and, later, of removed result cards): 50 steps, 500 ms merging.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ChainEntry.h"

namespace nimbral {

// The chain as it stood after an edit.
struct ChainSnapshot {
  Chain entries;
  std::string seedText;
  std::uint32_t hash = 0;
};

// A removed result card kept for undo; defined by the results list.
struct RemovedResultEntry;

struct UndoEntry {
  std::uint64_t id = 0;
  ChainSnapshot chain;
  std::shared_ptr<RemovedResultEntry> removedResult;  // null for a chain snapshot
  bool isChainSnapshot() const { return !removedResult; }
};

class UndoHistory {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxEntries = 50;

  // Records committed as a step before an edit. With coalesceMs above 0 an edit within that many
  // milliseconds of the previous push, while the top step is a chain snapshot, joins that step.
  // Returns whether a step was recorded.
  bool pushChain(const ChainSnapshot& committed, int coalesceMs, Clock::time_point now);
  // Records any entry as a new step (the redo list is emptied, the oldest step dropped beyond 50).
  void pushStep(UndoEntry entry);

  std::optional<UndoEntry> takeUndo();
  std::optional<UndoEntry> takeRedo();
  void pushRedo(UndoEntry entry) { redo_.push_back(std::move(entry)); }
  // Redo puts the current state back without the 50-step limit.
  void pushUndoFromRedo(UndoEntry entry) { undo_.push_back(std::move(entry)); }

  std::size_t undoCount() const { return undo_.size(); }
  std::size_t redoCount() const { return redo_.size(); }
  const std::vector<UndoEntry>& undoSteps() const { return undo_; }
  std::uint64_t nextId() { return nextId_++; }

 private:
  std::vector<UndoEntry> undo_;
  std::vector<UndoEntry> redo_;
  std::optional<Clock::time_point> lastPush_;
  std::uint64_t nextId_ = 1;
};

}  // namespace nimbral
