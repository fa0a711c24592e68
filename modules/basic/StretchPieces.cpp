// Joining the pieces a stretch reads, and keeping what its frames read on the recording's sound.
#include "modules/basic/StretchPieces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/BufferOps.h"
#include "modules/shared/SoundFloor.h"

namespace nimbral {
namespace {

constexpr double kMostFloorRead = 0.5;
// A place whose part holds less than this share of the best place's sound power (6 dB under it) is
// passed over.
constexpr double kFaintestPart = 0.25;
// Places whose sound lies this far under the loudest place's (20 dB) hold no more of it than the
// room under a sound does.
constexpr double kUnderLoudestPart = 0.01;

// What the frames read of one piece: the weight of each cell, by its offset in the piece.
struct Part {
    std::vector<long long> offsets;  // each cell's first sample
    long long middle = 0;             // from there to the cell's middle, where it is judged
    std::vector<double> weights;
    double total = 0.0;
    bool empty() const { return total <= 0.0; }
};

Part partOf(const StretchPieces& pieces, std::size_t index, const ReadWeights& read) {
    Part part;
    part.middle = read.cell / 2;
    const long long offset = pieces.offsetOf(index), joined = pieces.joinedLength();
    const long long lastOffset = index + 1 < pieces.starts.size() ? pieces.offsetOf(index + 1) : joined;
    for (std::size_t c = 0; c < read.weight.size(); ++c) {
        // A cell belongs to the piece it starts in; the crossfade's cells go to the later piece.
        const long long at = static_cast<long long>(c) * read.cell;
        if (read.weight[c] <= 0.0 || at < offset || at >= lastOffset || at >= joined) continue;
        part.offsets.push_back(at - offset);
        part.weights.push_back(read.weight[c]);
        part.total += read.weight[c];
    }
    return part;
}

// The weighted shares of a part, placed with its piece at `start`, that lie in the recording's
// floor blocks (in a floor run, or in a shorter pause such as the room between notes), and the
// weighted power of the sound there; what lies before or after the recording (a piece moved to
// reach a sound at either end holds digital silence there) counts as floor.
struct PartReading {
    double floorShare = 0.0, power = 0.0;
};

PartReading readingOf(const SoundFloor& floor, long long count, long long start, const Part& part) {
    PartReading r;
    if (part.empty()) return r;
    for (std::size_t k = 0; k < part.offsets.size(); ++k) {
        const long long at = start + part.offsets[k] + part.middle;
        const double w = part.weights[k];
        if (at < 0 || at >= count) {
            r.floorShare += w;
            continue;
        }
        r.floorShare += w * floor.floorBlockShare(at, at + 1);
        r.power += w * floor.soundPower(at, at + 1);
    }
    r.floorShare /= part.total;
    r.power /= part.total;
    return r;
}

// The place for a piece whose part reaches into the floor, as moveReadOntoSound says. The part's
// first cell lies on each of the recording's blocks in turn; a piece whose part must lie nearer the
// recording's end (or start) than the piece allows runs past it. Of the places with the least
// floor, those within 6 dB of the loudest sound read there are kept; of them, the nearest. Where
// those places are mostly floor, or read 20 dB or more under the loudest place (a hit shorter than
// the part, with the room around it), what they hold is no more the sound than the room is (a room
// swelling past the judgement's reach reads so): the places within 6 dB of the loudest are kept
// instead, then those with the least floor, then the nearest.
int placeOnSound(const SoundFloor& floor, int recordingCount, int drawn, const Part& part) {
    struct Candidate {
        int start;
        PartReading reading;
    };
    std::vector<Candidate> candidates;
    const long long block = floor.blockLength(), first = part.offsets.front();
    for (long long k = 0; k * block < recordingCount; ++k) {
        const long long at = k * block - first;
        candidates.push_back({static_cast<int>(at), readingOf(floor, recordingCount, at, part)});
    }
    double least = 1.0, loudest = 0.0;
    for (const Candidate& c : candidates) least = std::min(least, c.reading.floorShare);
    for (const Candidate& c : candidates) loudest = std::max(loudest, c.reading.power);
    double loudestLeast = 0.0;
    for (const Candidate& c : candidates)
        if (c.reading.floorShare <= least) loudestLeast = std::max(loudestLeast, c.reading.power);
    const bool soundFirst = least > kMostFloorRead || loudestLeast < kUnderLoudestPart * loudest;
    const auto kept = [&](const Candidate& c) {
        return soundFirst ? c.reading.power >= kFaintestPart * loudest
                          : c.reading.floorShare <= least && c.reading.power >= kFaintestPart * loudestLeast;
    };
    double leastKept = 1.0;
    for (const Candidate& c : candidates)
        if (kept(c)) leastKept = std::min(leastKept, c.reading.floorShare);
    int best = drawn;
    long long nearest = -1;
    for (const Candidate& c : candidates) {
        if (!kept(c) || c.reading.floorShare > leastKept) continue;
        const long long distance = std::llabs(static_cast<long long>(c.start) - drawn);
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            best = c.start;
        }
    }
    return best;
}

// The samples of a piece that runs past either end of the source, digital silence there.
std::vector<float> pieceRunningPast(const float* source, int count, int start, int length) {
    std::vector<float> piece(static_cast<std::size_t>(length), 0.0f);
    const int first = std::max(start, 0), end = std::min(start + length, count);
    if (end > first) std::copy(source + first, source + end, piece.begin() + (first - start));
    return piece;
}

}  // namespace

void joinStretchPieces(const float* source, int count, const StretchPieces& pieces, std::vector<float>& store) {
    const int n = static_cast<int>(pieces.starts.size());
    const int pieceLen = pieces.length, xf = pieces.crossfade;
    // Pieces within the source are read where they lie.
    std::vector<std::vector<float>> pastEnds(static_cast<std::size_t>(n));
    std::vector<const float*> from(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int start = pieces.starts[static_cast<std::size_t>(i)];
        if (start >= 0 && start + pieceLen <= count) {
            from[static_cast<std::size_t>(i)] = source + start;
            continue;
        }
        pastEnds[static_cast<std::size_t>(i)] = pieceRunningPast(source, count, start, pieceLen);
        from[static_cast<std::size_t>(i)] = pastEnds[static_cast<std::size_t>(i)].data();
    }
    if (n == 1) {
        store.assign(from.front(), from.front() + pieceLen);
        return;
    }
    std::vector<float> rms(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rms[static_cast<std::size_t>(i)] = computeRms(from[static_cast<std::size_t>(i)], pieceLen);
    std::vector<float> sorted = rms;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[static_cast<std::size_t>(n / 2)];
    const long long total = static_cast<long long>(n) * pieceLen - static_cast<long long>(n - 1) * xf;
    std::vector<float> out(static_cast<std::size_t>(total), 0.0f);
    long long end = 0;
    for (int i = 0; i < n; ++i) {
        const float r = rms[static_cast<std::size_t>(i)];
        const float gain = r > 0.05f * median ? std::clamp(median / r, 0.5f, 2.0f) : 1.0f;
        const float* src = from[static_cast<std::size_t>(i)];
        if (i == 0) {
            for (int k = 0; k < pieceLen; ++k) out[static_cast<std::size_t>(k)] = gain * src[k];
            end = pieceLen;
            continue;
        }
        const long long p = end - xf;
        const float invXf = 1.0f / static_cast<float>(xf);
        const int start = pieces.starts[static_cast<std::size_t>(i)];
        for (int k = 0; k < xf && k < pieceLen && start + k < count; ++k) {
            const float f = static_cast<float>(k) * invXf;
            float& o = out[static_cast<std::size_t>(p + k)];
            o = gain * src[k] * f + (1.0f - f) * o;
        }
        for (int k = 0; k < pieceLen - xf; ++k) out[static_cast<std::size_t>(p + xf + k)] = gain * src[xf + k];
        end = p + pieceLen;
    }
    out.resize(static_cast<std::size_t>(std::min(total, end)));
    store.swap(out);
}

double floorShareRead(const SoundFloor& floor, int recordingCount, const StretchPieces& pieces,
                      const ReadWeights& read) {
    double total = 0.0, inFloor = 0.0;
    for (std::size_t i = 0; i < pieces.starts.size(); ++i) {
        const Part part = partOf(pieces, i, read);
        if (part.empty()) continue;
        total += part.total;
        inFloor += part.total * readingOf(floor, recordingCount, pieces.starts[i], part).floorShare;
    }
    return total > 0.0 ? inFloor / total : 0.0;
}

namespace {

// moveReadOntoSound, and moveHeardOntoSound where `louderOnly`.
bool movePieces(const SoundFloor& floor, int recordingCount, StretchPieces& pieces, const ReadWeights& read,
                bool louderOnly) {
    // A recording with no floor run is a sustained sound, pauses and all: what is read of it stays.
    if (pieces.empty() || !floor.hasFloorRun() || !floor.hasSound()) return false;
    bool moved = false;
    // The pieces whose part is mostly floor move first; the others only where that is not enough.
    for (const double mostFloor : {kMostFloorRead, 0.0}) {
        if (floorShareRead(floor, recordingCount, pieces, read) <= kMostFloorRead) break;
        for (std::size_t i = 0; i < pieces.starts.size(); ++i) {
            const Part part = partOf(pieces, i, read);
            int& start = pieces.starts[i];
            const PartReading here = readingOf(floor, recordingCount, start, part);
            if (part.empty() || here.floorShare <= mostFloor) continue;
            const int placed = placeOnSound(floor, recordingCount, start, part);
            if (louderOnly && !(readingOf(floor, recordingCount, placed, part).power > here.power)) continue;
            moved = moved || placed != start;
            start = placed;
        }
    }
    return moved;
}

}  // namespace

bool moveReadOntoSound(const SoundFloor& floor, int recordingCount, StretchPieces& pieces, const ReadWeights& read) {
    return movePieces(floor, recordingCount, pieces, read, false);
}

bool moveHeardOntoSound(const SoundFloor& floor, int recordingCount, StretchPieces& pieces, const ReadWeights& heard) {
    return movePieces(floor, recordingCount, pieces, heard, true);
}

ReadWeights ReadWeights::evenly(long long first, long long end, int cell) {
    ReadWeights read;
    read.cell = std::max(cell, 1);
    read.addFrame(first, end);
    return read;
}

void ReadWeights::addFrame(long long from, long long to) {
    if (to <= from || from < 0) return;
    const auto firstCell = static_cast<std::size_t>(from / cell), endCell = static_cast<std::size_t>((to - 1) / cell + 1);
    if (weight.size() < endCell) weight.resize(endCell, 0.0);
    for (std::size_t c = firstCell; c < endCell; ++c) weight[c] += 1.0;
}

}  // namespace nimbral
