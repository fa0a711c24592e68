// Samples that depend on nothing but themselves, worked in pieces on every core while cancel is
// still polled on the calling thread, as a per-sample loop would poll it.
#pragma once

#include <algorithm>

#include "core/ModuleBase.h"
#include "core/WorkerPool.h"

namespace nimbral {

// Runs work(from, to) over pieces of one poll interval of 0 .. count - 1, a batch of pieces at a
// time on every core. Before a batch runs, cancel is polled once for each of its pieces; after it,
// batchDone(end) is told how far the work has come.
template <class Work, class BatchDone>
void forPiecesPollingCancel(int count, const CancelCheck& cancel, Work&& work, BatchDone&& batchDone) {
    constexpr int kPiece = static_cast<int>(CancelCheck::kPollInterval);
    constexpr int kPiecesPerBatch = 16;
    const int pieces = (count + kPiece - 1) / kPiece;
    for (int first = 0; first < pieces; first += kPiecesPerBatch) {
        const int batch = std::min(kPiecesPerBatch, pieces - first);
        cancel.pollAcross(static_cast<std::int64_t>(first) * kPiece, static_cast<std::int64_t>(batch) * kPiece);
        parallelFor(batch, [&](int b) {
            const int from = (first + b) * kPiece;
            work(from, std::min(count, from + kPiece));
        });
        batchDone(std::min(count, (first + batch) * kPiece));
    }
}

}  // namespace nimbral
