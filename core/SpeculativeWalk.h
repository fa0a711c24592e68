// In-order recurrences that forget where they started, walked in pieces on every core with
// exactly the results of one walk from the first position to the last.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/WorkerPool.h"

namespace nimbral {

// walk(state, from, to, write) advances state over positions from .. to - 1; with write it also
// writes what those positions produce (in place is fine: each position is written once, by a
// walk that had the true state). Everything carried from one position to the next must be in
// the state. guess(position) gives a state to start a piece from before the true one is known.
//
// Stable filters and smoothers forget their start, so a walk started from a guess soon runs bit
// for bit as the true walk would. Every piece but the first is first walked from its guess on
// some core, without writing, keeping its state at every check. Then, in order, each piece is
// walked with writing from the true end of the one before until its state agrees with the
// guessed walk's at the same check (or to its end, when it never does). The rest of every piece
// that agreed is then walked with writing on every core, from the agreed state. The results
// never depend on the pieces, the guesses or the thread timing; only the time does.
// At most mostPieces pieces (one per core by default). Checks go checkSpan positions into each piece
// (all of it by default); a piece that has not agreed by then is walked again to its end. Returns the
// state after the last position.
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
                              int checkSpan = std::numeric_limits<int>::max()) {
    const bool apart = writes == SpeculativeWrites::Apart;
    static_assert(std::is_trivially_copyable_v<State>, "states are compared bit for bit");
    const int count = std::max(to - from, 0);
    // In place, the pieces are walked about twice, so they only pay off on four cores or more.
    const int fewestPieces = apart ? 2 : 4;
    const int pieces = std::clamp(count / std::max(minPieceLength, 1), 1, std::max(mostPieces, 1));
    State state = start;
    if (pieces < fewestPieces) {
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
    };
    std::vector<Piece> table(static_cast<std::size_t>(pieces), Piece{{}, start, 0, start});
    parallelFor(pieces, [&](int p) {
        Piece& piece = table[static_cast<std::size_t>(p)];
        const int first = pieceStart(p), last = pieceStart(p + 1);
        State s = p == 0 ? start : guess(first);
        const int checked = p == 0 ? first : headEnd(first, last);
        int at = first;
        for (; at < checked; at = chunkEnd(at, checked)) {
            walk(s, at, chunkEnd(at, checked), apart);
            piece.checks.push_back(s);
        }
        if (at < last) walk(s, at, last, p == 0 || apart);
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
        if (!agreed) piece.end = s;
    }
    if (apart) {
        // The guessed walks wrote everything after the agreements already; a piece that never
        // agreed was walked to its end again.
        return table.back().end;
    }
    parallelFor(pieces, [&](int p) {
        Piece& piece = table[static_cast<std::size_t>(p)];
        State s = piece.resume;
        const int last = pieceStart(p + 1);
        if (piece.resumeAt < last) walk(s, piece.resumeAt, last, true);
    });
    return table.back().end;
}

}  // namespace nimbral
