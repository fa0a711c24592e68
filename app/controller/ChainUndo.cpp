// Undo steps: merging of quick slider edits, the 50-step limit and the redo list.
#include "app/controller/ChainUndo.h"

namespace nimbral {

// Keeps two stacks of steps, with the newest at the back of each. A new step empties the redo
// list, since its states no longer follow from the current one. Merging looks only at elapsed time
// and the kind of the top step, not at which parameter was edited.
bool UndoHistory::pushChain(const ChainSnapshot& committed, int coalesceMs, Clock::time_point now) {
  if (coalesceMs > 0 && !undo_.empty() && undo_.back().isChainSnapshot() && lastPush_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastPush_).count();
    if (elapsed < coalesceMs) {
      // The window slides: with 500 ms, edits at 0, 400 and 800 ms form one step.
      lastPush_ = now;
      return false;
    }
  }
  lastPush_ = now;
  UndoEntry entry;
  entry.id = nextId();
  entry.chain = committed;
  pushStep(std::move(entry));
  return true;
}

void UndoHistory::pushStep(UndoEntry entry) {
  undo_.push_back(std::move(entry));
  redo_.clear();
  if (undo_.size() > kMaxEntries) undo_.erase(undo_.begin());
}

std::optional<UndoEntry> UndoHistory::takeUndo() {
  if (undo_.empty()) return std::nullopt;
  UndoEntry entry = std::move(undo_.back());
  undo_.pop_back();
  return entry;
}

std::optional<UndoEntry> UndoHistory::takeRedo() {
  if (redo_.empty()) return std::nullopt;
  UndoEntry entry = std::move(redo_.back());
  redo_.pop_back();
  return entry;
}

}  // namespace nimbral
