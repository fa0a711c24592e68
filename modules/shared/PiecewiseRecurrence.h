// A sample-by-sample recurrence that forgets where it started (stable filters, a DC blocker),
// run over a stretch of samples in pieces on every core with exactly the plain loop's result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/WorkerPool.h"

namespace nimbral {

// Every piece but the first starts from a guessed state a few samples before its first one
// (its warm-up, whose outputs it drops) and runs on a core of its own, noting its state every
// kMarkEvery samples. Then the pieces are walked in order: each is run again from the true
// state the piece before ended in, with the same arithmetic, until the true state equals,
// bit for bit, the one the piece noted at that sample. From there on both are the same
// computation, so the piece's outputs and its end state are exact; with a warm-up longer
// than the recurrence takes to forget, they meet at the piece's first sample. A piece whose
// states never meet is simply recomputed whole: slower, never different.
//
// State holds every variable of the recurrence (it may hold its constants too) and no
// padding, since states are compared byte by byte. step(state, index) makes the output of
// one sample; it may run on any thread and must depend on nothing but the state and the index.
template <class State, class Step>
class PiecewiseRecurrence {
    static_assert(std::is_trivially_copyable_v<State>);

public:
    static constexpr std::size_t kMarkEvery = 256;

    // start: the state before the first sample, and where every piece but the first of a
    // stretch starts its warm-up; pieceLength: about how many samples each core runs; warmUp: samples run
    // before a piece's first one.
    PiecewiseRecurrence(const State& start, std::size_t pieceLength, std::size_t warmUp, Step step)
        : state_(start),
          guess_(start),
          pieceLength_(std::max<std::size_t>(pieceLength, 1)),
          warmUp_(warmUp),
          step_(std::move(step)) {}

    // Makes out[i - from] = step(state, i) for i = from .. from + count - 1 in order, from the
    // state the stretch before left.
    void run(float* out, std::size_t from, std::size_t count) {
        const std::size_t pieces = plan(out, from, count);
        parallelFor(static_cast<int>(pieces), [this](int p) { runPiece(static_cast<std::size_t>(p)); });
        settle();
    }

    // The same in three steps, so that the pieces can share the cores with other work: plan
    // returns how many pieces to run, runPiece(0) .. runPiece(pieces - 1) may then run at once
    // on any threads, and settle, after all of them, walks them in order on this thread.
    std::size_t plan(float* out, std::size_t from, std::size_t count) {
        out_ = out;
        from_ = from;
        count_ = count;
        // Pieces of about pieceLength: a short remainder joins the last one.
        pieces_ = std::max<std::size_t>((count + pieceLength_ / 2) / pieceLength_, 1);
        if (marks_.size() < pieces_) marks_.resize(pieces_);
        if (ends_.size() < pieces_) ends_.resize(pieces_, guess_);
        return pieces_;
    }

    void runPiece(std::size_t p) {
        State s = p == 0 ? state_ : guess_;
        std::size_t i = first(p);
        const std::size_t end = first(p + 1);
        if (p > 0)
            for (std::size_t w = i - std::min(warmUp_, i); w < i; ++w) step_(s, w);
        std::vector<State>& marks = marks_[p];
        marks.clear();
        while (i < end) {
            if (p > 0) marks.push_back(s);
            for (const std::size_t stop = std::min(i + kMarkEvery, end); i < stop; ++i) out_[i - from_] = step_(s, i);
        }
        ends_[p] = s;
    }

    void settle() {
        State s = ends_[0];
        for (std::size_t p = 1; p < pieces_; ++p) {
            const std::size_t start = first(p), end = first(p + 1);
            std::size_t i = start;
            while (i < end && !same(s, marks_[p][(i - start) / kMarkEvery]))
                for (const std::size_t stop = std::min(i + kMarkEvery, end); i < stop; ++i) out_[i - from_] = step_(s, i);
            // Stopped early: the states met, and the piece's own end state is the true one.
            if (i < end) s = ends_[p];
        }
        state_ = s;
    }

    // The state after the last sample made.
    const State& state() const { return state_; }

private:
    std::size_t first(std::size_t p) const { return from_ + count_ * p / pieces_; }
    static bool same(const State& a, const State& b) { return std::memcmp(&a, &b, sizeof(State)) == 0; }

    State state_;
    State guess_;
    std::size_t pieceLength_;
    std::size_t warmUp_;
    Step step_;
    float* out_ = nullptr;
    std::size_t from_ = 0;
    std::size_t count_ = 0;
    std::size_t pieces_ = 0;
    std::vector<std::vector<State>> marks_;
    std::vector<State> ends_;
};

}  // namespace nimbral
