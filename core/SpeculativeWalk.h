// In-order recurrences that forget where they started, walked in pieces on every core with
// exactly the results of one walk from the first position to the last.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/WorkerPool.h"

namespace nimbral {

// Something made once, by whichever thread claims it first, while others wait for it. A failure
// (a cancelled render) reaches every thread that waits, as the same exception.
class MadeOnce {
public:
    // True for the one caller that is to make it.
    bool claim() {
        int stage = kNotBegun;
        return stage_.compare_exchange_strong(stage, kBeingMade);
    }
    void made() { finish(kMade); }
    void failed(std::exception_ptr failure) {
        failure_ = std::move(failure);
        finish(kFailed);
    }
    // Returns once it is made; rethrows its failure.
    void wait() const {
        int stage;
        while ((stage = stage_.load()) == kBeingMade) stage_.wait(stage);
        if (stage == kFailed) std::rethrow_exception(failure_);
    }

private:
    enum Stage { kNotBegun, kBeingMade, kMade, kFailed };
    void finish(Stage stage) {
        stage_.store(stage);
        stage_.notify_all();
    }
    std::atomic<int> stage_{kNotBegun};
    std::exception_ptr failure_;
};

// walk(state, from, to, write) advances state over positions from .. to - 1; with write it also
// writes what those positions produce (in place is fine: each position is written once, by a
// walk that had the true state). Everything carried from one position to the next must be in
// the state. guess(position) gives a state to start a piece from before the true one is known.
//
// Stable filters and smoothers forget their start, so a walk started from a guess soon runs bit
// for bit as the true walk would. The first piece is walked from the start with writing, and
// every other piece at once from its guess on some core, without writing, keeping its state at
// every check. Then, in order, each piece is walked with writing from the true end of the one
// before until its state agrees with the guessed walk's at the same check (or to its end, when
// it never does). From there on the states its guessed walk kept are the true ones, so the rest
// of every piece that agreed is walked with writing on every core, in runs that start at those
// checks. The results never depend on the pieces, the guesses or the thread timing; only the
// time does.
// At most mostPieces pieces (one per core by default). Checks go checkSpan positions into each piece
// (all of it by default); a piece that has not agreed by then is walked again to its end. Returns the
// state after the last position.
//
// In place, a guess may read what the positions up to guessReach before its own produce
// before anything is written there: the first piece waits for the guesses that read its end
// before writing it.
//
// A walk that writes somewhere other than what it reads (SpeculativeWrites::Apart) may write from the start:
// the guessed walks then write as they go, and only the stretch before each agreement is walked
// again, so nothing is walked a third time.
enum class SpeculativeWrites { InPlace, Apart };

template <class State, class Walk, class Guess>
State walkInSpeculativePieces(const State& start, int from, int to, Walk&& walk, Guess&& guess,
                              int minPieceLength = 1 << 18, int checkEvery = 4096,
                              int mostPieces = renderWorkerCount() + 1,
                              SpeculativeWrites writes = SpeculativeWrites::InPlace,
                              int checkSpan = std::numeric_limits<int>::max(),
                              int guessReach = std::numeric_limits<int>::max()) {
    const bool apart = writes == SpeculativeWrites::Apart;
    static_assert(std::is_trivially_copyable_v<State>, "states are compared bit for bit");
    const int count = std::max(to - from, 0);
    const int pieces = std::clamp(count / std::max(minPieceLength, 1), 1, std::max(mostPieces, 1));
    State state = start;
    if (pieces < 2) {
        walk(state, from, to, true);
        return state;
    }
    const auto pieceStart = [&](int p) {
        return from + static_cast<int>(static_cast<long long>(count) * p / pieces);
    };
    const auto chunkEnd = [&](int at, int last) { return std::min(at + checkEvery, last); };
    const auto headEnd = [&](int first, int last) {
        return static_cast<int>(std::min<long long>(static_cast<long long>(first) + checkSpan, last));
    };

    struct Piece {
        std::vector<State> checks;  // the guessed walk's state after each check
        State end;                  // the state after the piece
        int resumeAt = 0;           // where the guessed walk's results start to hold
        State resume;               // the true state there
        std::size_t resumeCheck = 0;  // the first check after resumeAt
    };
    std::vector<Piece> table(static_cast<std::size_t>(pieces), Piece{{}, start, 0, start, 0});

    // Each piece's guess is made once, by the piece's own walk or by the first piece's, which
    // must not write where the guess reads before it is made. A guess that throws (a cancelled
    // render) throws the same in whichever walk waits for it.
    struct Guessed {
        MadeOnce once;
        std::optional<State> state;
    };
    std::vector<Guessed> guesses(static_cast<std::size_t>(pieces));
    const auto guessed = [&](int p) -> const State& {
        Guessed& g = guesses[static_cast<std::size_t>(p)];
        if (g.once.claim()) {
            try {
                g.state.emplace(guess(pieceStart(p)));
                g.once.made();
            } catch (...) {
                g.once.failed(std::current_exception());
            }
        }
        g.once.wait();
        return *g.state;
    };
    const auto walkFirstPiece = [&](State& s) {
        const int last = pieceStart(1);
        int at = from;
        for (int p = 1; p < pieces && !apart; ++p) {
            const long long reads = static_cast<long long>(pieceStart(p)) - guessReach;
            if (reads >= last) break;
            const int safe = static_cast<int>(std::clamp<long long>(reads, at, last));
            walk(s, at, safe, true);
            at = safe;
            guessed(p);
        }
        walk(s, at, last, true);
    };

    parallelFor(pieces, [&](int p) {
        Piece& piece = table[static_cast<std::size_t>(p)];
        State s = start;
        const int first = pieceStart(p), last = pieceStart(p + 1);
        if (p == 0) {
            walkFirstPiece(s);
        } else {
            s = guessed(p);
            const int checked = headEnd(first, last);
            int at = first;
            for (; at < checked; at = chunkEnd(at, checked)) {
                walk(s, at, chunkEnd(at, checked), apart);
                piece.checks.push_back(s);
            }
            if (at < last) walk(s, at, last, apart);
        }
        piece.end = s;
        piece.resumeAt = last;
    });
    for (int p = 1; p < pieces; ++p) {
        Piece& piece = table[static_cast<std::size_t>(p)];
        State s = table[static_cast<std::size_t>(p - 1)].end;
        const int first = pieceStart(p), last = pieceStart(p + 1);
        const int checked = headEnd(first, last);
        std::size_t check = 0;
        bool agreed = false;
        int at = first;
        for (; at < checked && !agreed; at = chunkEnd(at, checked), ++check) {
            walk(s, at, chunkEnd(at, checked), true);
            agreed = std::memcmp(&s, &piece.checks[check], sizeof(State)) == 0;
        }
        if (!agreed && at < last) {
            walk(s, at, last, true);
            at = last;
        }
        piece.resumeAt = at;
        piece.resume = s;
        piece.resumeCheck = check;
        if (!agreed) piece.end = s;
    }
    if (apart) {
        // The guessed walks wrote everything after the agreements already; a piece that never
        // agreed was walked to its end again.
        return table.back().end;
    }

    // The rest of each piece in about `pieces` runs, each from a check's true state.
    struct Run {
        int first, last;
        State state;
    };
    std::vector<Run> runs;
    for (int p = 1; p < pieces; ++p) {
        const Piece& piece = table[static_cast<std::size_t>(p)];
        const int first = pieceStart(p), last = pieceStart(p + 1);
        if (piece.resumeAt >= last) continue;
        const int runLength = std::max((last - piece.resumeAt) / pieces, 1);
        Run run{piece.resumeAt, last, piece.resume};
        for (std::size_t k = piece.resumeCheck; k < piece.checks.size(); ++k) {
            const int at = chunkEnd(first + static_cast<int>(k) * checkEvery, headEnd(first, last));
            if (at >= last) break;
            if (at - run.first < runLength) continue;
            runs.push_back({run.first, at, run.state});
            run = {at, last, piece.checks[k]};
        }
        runs.push_back(run);
    }
    parallelFor(static_cast<int>(runs.size()), [&](int r) {
        Run& run = runs[static_cast<std::size_t>(r)];
        walk(run.state, run.first, run.last, true);
    });
    return table.back().end;
}

}  // namespace nimbral
