// In-order recurrences that forget where they started (one-pole smoothers, stable biquads), walked
// in pieces on every core with exactly the samples of one walk from the first sample to the last.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/WorkerPool.h"

namespace nimbral {

// Walks samples [0, count) of a recurrence and returns its state after the last one.
// walk(state, from, to) advances state over samples [from, to), whose outputs it stores by index
// (overwriting, never adding), so a stretch may be walked twice; walking [a, b) then [b, c)
// must equal walking [a, c), so the state has to hold every variable the next sample reads.
//
// Every piece after the first starts from `guess` on some core. The pieces are then walked again
// in order from their true start states, but only until the true state equals the guessed walk's
// state bit for bit at one of its checkpoints: from there the two are the same computation, so the
// guessed walk's outputs are already the true ones. A piece whose walks do not meet in its first
// kHead samples is walked again whole (still exact, only slower). Neither timing nor the number
// of cores changes a bit of the result.
template <class State, class Walk>
State walkSpeculatively(const State& start, const State& guess, int count, int pieceLength, Walk&& walk) {
    static_assert(std::is_trivially_copyable_v<State>, "states are compared bit for bit");
    constexpr int kCheckEvery = 16;
    constexpr int kHead = 4096;
    pieceLength = std::max(pieceLength, kHead);
    State state = start;
    if (count <= pieceLength) {
        walk(state, 0, count);
        return state;
    }
    const int pieces = (count + pieceLength - 1) / pieceLength;
    const auto pieceEnd = [&](int piece) { return std::min(count, (piece + 1) * pieceLength); };
    const auto headEnd = [&](int piece) { return std::min(pieceEnd(piece), piece * pieceLength + kHead); };
    constexpr int kChecks = kHead / kCheckEvery;
    std::vector<State> checks(static_cast<std::size_t>(pieces) * kChecks, guess);
    std::vector<State> ends(static_cast<std::size_t>(pieces), guess);

    parallelFor(pieces, [&](int piece) {
        State s = piece == 0 ? start : guess;
        State* check = checks.data() + static_cast<std::size_t>(piece) * kChecks;
        int at = piece * pieceLength;
        if (piece > 0) {
            for (; at < headEnd(piece); ++check) {
                const int next = std::min(at + kCheckEvery, headEnd(piece));
                walk(s, at, next);
                *check = s;
                at = next;
            }
        }
        walk(s, at, pieceEnd(piece));
        ends[static_cast<std::size_t>(piece)] = s;
    });

    state = ends[0];
    for (int piece = 1; piece < pieces; ++piece) {
        const State* check = checks.data() + static_cast<std::size_t>(piece) * kChecks;
        bool met = false;
        int at = piece * pieceLength;
        for (; at < headEnd(piece) && !met; ++check) {
            const int next = std::min(at + kCheckEvery, headEnd(piece));
            walk(state, at, next);
            met = std::memcmp(&state, check, sizeof(State)) == 0;
            at = next;
        }
        if (met) {
            state = ends[static_cast<std::size_t>(piece)];
        } else {
            walk(state, at, pieceEnd(piece));
        }
    }
    return state;
}

}  // namespace nimbral
