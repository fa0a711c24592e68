// The speculative walk of SpeculativeWalk.h for recurrences that can advance several pieces at
// once in the lanes of wide registers: each core walks a pack of pieces in about the time of one.
#pragma once

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <type_traits>
#include <vector>

#include "core/SpeculativeWalk.h"
#include "core/VectorClones.h"
#include "core/WorkerPool.h"

namespace nimbral {

// One piece's walk within a pack: its state, the position of its next step, and whether its
// steps write what they produce.
template <class State>
struct WalkLane {
    State* state;
    int at;
    bool write;
};

struct PackedWalkShape {
    int lanes = 4;  // pieces a packed walk advances together
    // Pieces start at from plus a multiple of align, so lanes walked together are always at
    // positions that differ by multiples of it (a walk with hops of its own keeps them in step).
    int align = 1;
    // A guess is the fresh state walked, without writing, over this many positions before its
    // piece (a multiple of align).
    int warmUp = 0;
    int minPieceLength = 1 << 18;
    int checkEvery = 4096;  // a multiple of align
    int mostPacks = renderWorkerCount() + 1;
    SpeculativeWrites writes = SpeculativeWrites::InPlace;
};

// The packed walk of a processor without wide registers: each lane alone.
template <class Walk>
auto walkEachAlone(Walk& walk) {
    return [&walk](auto* lanes, int count, int length) {
        for (int k = 0; k < count; ++k) walk(*lanes[k].state, lanes[k].at, lanes[k].at + length, lanes[k].write);
    };
}

// walk(state, from, to, write) is as for walkInSpeculativePieces. packed(lanes, count, length)
// advances lanes[0 .. count) by length positions each, from each lane's own position, exactly as
// walk would advance each of them alone; it leaves the lanes' positions to the caller. In place,
// every position is written once, by a walk from the true state; the guesses read only positions
// before their pieces and are made before anything is written there. Returns the state after
// the last position. The results never depend on the pieces, the packs or the thread timing.
//
// The pieces (lanes per pack times mostPacks) are walked in packs on every core: the first from
// the start, the others from their guesses, keeping their states after every check. Then, in
// order, each piece is walked alone from the true end of the one before until it agrees with its
// guessed walk at a check. In place, the rest of every piece that agreed is walked again with
// writing, in packs from the true states at the same distance into each piece. Apart, the guessed
// walks wrote as they went, and nothing more is needed.
template <class State, class Walk, class Packed>
State walkInPackedPieces(const State& fresh, int from, int to, Walk&& walk, Packed&& packed,
                         const PackedWalkShape& shape) {
    static_assert(std::is_trivially_copyable_v<State>, "states are compared bit for bit");
    const bool apart = shape.writes == SpeculativeWrites::Apart;
    const int count = std::max(to - from, 0);
    const int lanesPerPack = std::max(shape.lanes, 1);
    const int align = std::max(shape.align, 1);
    const int checkEvery = std::max(shape.checkEvery, align);
    const int pieces = std::clamp(count / std::max(shape.minPieceLength, checkEvery), 1,
                                  std::max(shape.mostPacks, 1) * lanesPerPack);
    State state = fresh;
    if (pieces < 2) {
        walk(state, from, to, true);
        return state;
    }
    const auto pieceStart = [&](int p) {
        if (p >= pieces) return to;
        const long long at = static_cast<long long>(count) * p / pieces;
        return from + static_cast<int>(at - at % align);
    };

    struct Lane {
        WalkLane<State> lane;
        int end;
    };
    // Walks every lane to its own end, lanesPerPack at a time, together while they last.
    const auto advance = [&](std::vector<Lane>& all) {
        std::vector<WalkLane<State>> lanes;
        for (std::size_t group = 0; group < all.size(); group += static_cast<std::size_t>(lanesPerPack)) {
            const auto going = std::span(all).subspan(group, std::min(all.size() - group, static_cast<std::size_t>(lanesPerPack)));
            for (;;) {
                lanes.clear();
                int length = 0;
                for (const Lane& g : going)
                    if (g.lane.at < g.end) {
                        lanes.push_back(g.lane);
                        length = lanes.size() == 1 ? g.end - g.lane.at : std::min(length, g.end - g.lane.at);
                    }
                if (lanes.empty()) break;
                if (lanes.size() == 1)
                    walk(*lanes[0].state, lanes[0].at, lanes[0].at + length, lanes[0].write);
                else
                    packed(lanes.data(), static_cast<int>(lanes.size()), length);
                for (Lane& g : going)
                    if (g.lane.at < g.end) g.lane.at += length;
            }
        }
    };

    struct Piece {
        State state;                // while walked; then the state after the piece
        std::vector<State> checks;  // the guessed walk's state after each whole check
        int resumeAt = 0;           // where the guessed walk's results start to hold
        bool agreed = false;
    };
    std::vector<Piece> table(static_cast<std::size_t>(pieces), Piece{fresh, {}, 0, false});

    // Each guess is made once, by its own pack or, where it reads what the first piece writes,
    // by the first pack before it writes. A guess that throws (a cancelled render) throws the
    // same in whichever pack waits for it.
    std::vector<MadeOnce> guesses(static_cast<std::size_t>(pieces));
    const auto reachOf = [&](int p) { return std::max(from, pieceStart(p) - std::max(shape.warmUp, 0)); };
    const auto makeGuesses = [&](const std::vector<int>& wanted) {
        std::vector<int> mine;
        for (const int p : wanted)
            if (guesses[static_cast<std::size_t>(p)].claim()) mine.push_back(p);
        std::exception_ptr failure;
        try {
            std::vector<Lane> going;
            for (const int p : mine) {
                Piece& piece = table[static_cast<std::size_t>(p)];
                piece.state = fresh;
                going.push_back({{&piece.state, reachOf(p), false}, pieceStart(p)});
            }
            advance(going);
        } catch (...) {
            failure = std::current_exception();
        }
        for (const int p : mine) {
            MadeOnce& guess = guesses[static_cast<std::size_t>(p)];
            if (failure)
                guess.failed(failure);
            else
                guess.made();
        }
        for (const int p : wanted) guesses[static_cast<std::size_t>(p)].wait();
    };

    const int packs = (pieces + lanesPerPack - 1) / lanesPerPack;
    parallelFor(packs, [&](int pack) {
        const int first = pack * lanesPerPack, last = std::min(pieces, first + lanesPerPack);
        std::vector<int> wanted;
        for (int p = std::max(first, 1); p < last; ++p) wanted.push_back(p);
        if (pack == 0 && !apart)
            for (int p = last; p < pieces && reachOf(p) < pieceStart(1); ++p) wanted.push_back(p);
        makeGuesses(wanted);
        std::vector<Lane> going;
        for (int p = first; p < last; ++p)
            going.push_back({{&table[static_cast<std::size_t>(p)].state, pieceStart(p), p == 0 || apart},
                             pieceStart(p + 1)});
        // Whole checks together while any lane has one left, then on to the ends.
        for (;;) {
            std::vector<Lane> checked;
            for (const Lane& g : going)
                if (g.end - g.lane.at >= checkEvery) checked.push_back({g.lane, g.lane.at + checkEvery});
            if (checked.empty()) break;
            advance(checked);
            for (Lane& g : going) {
                if (g.end - g.lane.at < checkEvery) continue;
                g.lane.at += checkEvery;
                const int p = static_cast<int>(&g - going.data()) + first;
                if (p > 0) table[static_cast<std::size_t>(p)].checks.push_back(*g.lane.state);
            }
        }
        advance(going);
    });

    for (int p = 1; p < pieces; ++p) {
        Piece& piece = table[static_cast<std::size_t>(p)];
        State s = table[static_cast<std::size_t>(p - 1)].state;
        const int first = pieceStart(p), last = pieceStart(p + 1);
        int at = first;
        for (std::size_t check = 0; check < piece.checks.size() && !piece.agreed; ++check, at += checkEvery) {
            walk(s, at, at + checkEvery, true);
            piece.agreed = std::memcmp(&s, &piece.checks[check], sizeof(State)) == 0;
        }
        if (!piece.agreed) {
            walk(s, at, last, true);
            piece.state = s;
            at = last;
        }
        piece.resumeAt = at;
    }
    if (apart) return table.back().state;

    // The rest of the pieces that agreed, each in as many runs as the packs have lanes, cut at
    // checks and walked from the true states the guessed walks kept there (so the lanes of a pack
    // stay in step); the runs are shared evenly among the packs, lanesPerPack at a time.
    struct Run {
        State state;
        int first, last;
    };
    std::vector<Run> runs;
    const int mostPacks = std::max(shape.mostPacks, 1);
    for (int p = 1; p < pieces; ++p) {
        const Piece& piece = table[static_cast<std::size_t>(p)];
        const int first = pieceStart(p), last = pieceStart(p + 1);
        if (!piece.agreed || piece.resumeAt >= last) continue;
        const int cuts = mostPacks * lanesPerPack;
        const auto resumeCheck = static_cast<std::size_t>((piece.resumeAt - first) / checkEvery) - 1;
        std::size_t from = resumeCheck;
        for (int cut = 1; cut <= cuts; ++cut) {
            // The last check at or before this cut's share of the rest; the end for the last cut.
            const long long share = piece.resumeAt + static_cast<long long>(last - piece.resumeAt) * cut / cuts;
            const std::size_t to = cut == cuts ? piece.checks.size()
                                               : std::min(static_cast<std::size_t>((share - first) / checkEvery) - 1,
                                                          piece.checks.size() - 1);
            if (to <= from) continue;
            const int runFirst = first + static_cast<int>(from + 1) * checkEvery;
            const int runLast = cut == cuts ? last : first + static_cast<int>(to + 1) * checkEvery;
            if (runFirst < runLast) runs.push_back({piece.checks[from], runFirst, runLast});
            from = to;
        }
    }
    const int restPacks = std::min(static_cast<int>((runs.size() + lanesPerPack - 1) / lanesPerPack), mostPacks);
    parallelFor(restPacks, [&](int pack) {
        const std::size_t first = runs.size() * static_cast<std::size_t>(pack) / static_cast<std::size_t>(restPacks);
        const std::size_t last = runs.size() * static_cast<std::size_t>(pack + 1) / static_cast<std::size_t>(restPacks);
        std::vector<Lane> going;
        for (std::size_t r = first; r < last; ++r) going.push_back({{&runs[r].state, runs[r].first, true}, runs[r].last});
        advance(going);
    });
    return table.back().state;
}

// The same with packed (a walk in AVX2 registers) where the processor has AVX2, and with each
// lane walked alone where it has not: the results are the same either way.
template <class State, class Walk, class Packed>
State walkInPackedPiecesWhereAvx2(const State& fresh, int from, int to, Walk&& walk, Packed&& packed,
                                  const PackedWalkShape& shape) {
    if (processorHasAvx2()) return walkInPackedPieces(fresh, from, to, walk, packed, shape);
    return walkInPackedPieces(fresh, from, to, walk, walkEachAlone(walk), shape);
}

}  // namespace nimbral
