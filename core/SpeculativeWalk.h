// In-order recurrences that forget where they started, walked in pieces on every core with
// exactly the results of one walk from the first sample to the last.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/WorkerPool.h"

namespace nimbral {

// walk(state, from, to) advances state over positions from .. to - 1 and writes whatever those
// positions produce; everything carried from one position to the next must be in the state
// (sums or peaks over the outputs are taken afterwards). guess(position) gives a state to start a piece from before the true one is
// known. Stable filters and smoothers forget their start, so a piece started from a guess soon
// runs bit for bit as the true walk would; from the first check where the states agree, its
// results are the true ones. Every piece but the first is walked from its guess on some core;
// then, in order, each is walked again from the true end of the one before until its state
// agrees with the guessed walk's state at the same check, or to its end when it never does.
// The results never depend on the pieces, the guesses or the thread timing, only the time does.
// Returns the state after the last position.
template <class State, class Walk, class Guess>
State walkInSpeculativePieces(const State& start, int from, int to, Walk&& walk, Guess&& guess,
                              int minPieceLength = 1 << 18, int checkEvery = 4096) {
    static_assert(std::is_trivially_copyable_v<State>, "states are compared bit for bit");
    const int count = std::max(to - from, 0);
    const int pieces = std::clamp(count / std::max(minPieceLength, 1), 1, renderWorkerCount() + 1);
    State state = start;
    if (pieces <= 1) {
        walk(state, from, to);
        return state;
    }
    const auto pieceStart = [&](int p) {
        return from + static_cast<int>(static_cast<long long>(count) * p / pieces);
    };
    // The state after every check of every guessed piece, and each piece's end.
    std::vector<std::vector<State>> checks(static_cast<std::size_t>(pieces));
    std::vector<State> ends(static_cast<std::size_t>(pieces), start);
    parallelFor(pieces, [&](int p) {
        const int first = pieceStart(p), last = pieceStart(p + 1);
        State s = p == 0 ? start : guess(first);
        for (int at = first; at < last; at = std::min(at + checkEvery, last)) {
            walk(s, at, std::min(at + checkEvery, last));
            if (p > 0) checks[static_cast<std::size_t>(p)].push_back(s);
        }
        ends[static_cast<std::size_t>(p)] = s;
    });
    for (int p = 1; p < pieces; ++p) {
        State s = ends[static_cast<std::size_t>(p - 1)];
        const int first = pieceStart(p), last = pieceStart(p + 1);
        bool agreed = false;
        std::size_t check = 0;
        for (int at = first; at < last; at = std::min(at + checkEvery, last), ++check) {
            walk(s, at, std::min(at + checkEvery, last));
            if (std::memcmp(&s, &checks[static_cast<std::size_t>(p)][check], sizeof(State)) == 0) {
                agreed = true;
                break;
            }
        }
        if (!agreed) ends[static_cast<std::size_t>(p)] = s;
    }
    return ends.back();
}

}  // namespace nimbral
