// The part of a recording a stretch reads: one slice of it, or pieces of it joined with crossfades,
// and moving them so that what the stretch's frames read holds the recording's sound.
#pragma once

#include <vector>

namespace nimbral {

class SoundFloor;

struct StretchPieces {
    std::vector<int> starts;  // in the order they are joined
    int length = 0;           // of each piece
    int crossfade = 0;        // 0 for one slice

    bool empty() const { return starts.empty(); }
    // Where piece `index` begins in the joined source.
    long long offsetOf(std::size_t index) const {
        return static_cast<long long>(index) * (length - crossfade);
    }
    long long joinedLength() const {
        return starts.empty() ? 0 : offsetOf(starts.size() - 1) + length;
    }
};

// How much of the render's frames read each cell of `cell` samples of the joined source: the
// number of frames whose window covers it.
struct ReadWeights {
    int cell = 1;
    std::vector<double> weight;

    // Every cell of [first, end) read once: a span read evenly.
    static ReadWeights evenly(long long first, long long end, int cell);
    // Adds a frame's window [from, to).
    void addFrame(long long from, long long to);
};

// The pieces of source joined into store: one slice as it stands, several matched in loudness to
// their median within 6 dB either way and joined with linear crossfades. A piece that runs past
// either end of the source holds digital silence there.
void joinStretchPieces(const float* source, int count, const StretchPieces& pieces, std::vector<float>& store);

// The share of what the frames read (as `read` weighs it), mapped back to the recording piece by
// piece, that lies in the recording's floor blocks (or past its ends).
double floorShareRead(const SoundFloor& floor, int recordingCount, const StretchPieces& pieces,
                      const ReadWeights& read);

// In a recording that holds a floor run (a room around its sound), where more than half of what
// the frames read lies in the recording's floor blocks (the room before or after the sound, or
// between its notes), moves the pieces whose read part is mostly floor (then, if that is not
// enough, any whose part reaches into it) to where their part holds the least floor: among those
// places, the nearest to where it was drawn whose part holds at least a quarter of the sound's
// power that the best of them holds (not a faint ring-out beside a louder attack). Pieces keep
// their length and their place in the join, so the frames still read the same samples of the
// joined source; a piece whose part must reach a sound at the very end (or start) of the
// recording runs past it. A recording with no floor run is a sustained sound, pauses and all, and
// keeps every piece. Returns whether any piece moved.
bool moveReadOntoSound(const SoundFloor& floor, int recordingCount, StretchPieces& pieces, const ReadWeights& read);

// The same move judged by what only some of the frames read (those making what the render plays
// of a longer output), for pieces already placed by all of them: a piece moves only where its
// part then holds more of the sound's power than where it lies, so that a piece on a short sound
// does not leave it for a quieter stretch the judgement takes for sound (a hum over the floor).
bool moveHeardOntoSound(const SoundFloor& floor, int recordingCount, StretchPieces& pieces, const ReadWeights& heard);

}  // namespace nimbral
