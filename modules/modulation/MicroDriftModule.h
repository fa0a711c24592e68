// The "micro_drift" module: sub-audible pitch, level and timing wander that decorrelates channels.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// A channel's micro drift, still to be written a piece at a time: each piece writes only its own
// samples and reads none that another piece writes, so pieces may be made in any order on any
// core. The channel must not change meanwhile except by the pieces.
class MicroDriftPieces {
public:
    static constexpr int kSamplesPerPiece = static_cast<int>(CancelCheck::kPollInterval);

    // Pieces left to make (0 where the drift leaves the channel alone or was applied whole).
    int count() const { return count_; }
    // Writes samples piece x kSamplesPerPiece .. the next piece's first (or the channel's end).
    void make(int piece) const { make_(piece); }

    // Pieces over a channel still being written in order (see MicroDriftPlan::followWriter): the
    // channel must be final up to inputNeeded(piece) before the piece is made, and keepFinal must
    // have been told so first. keepFinal keeps aside what the pieces read beyond their ends as it
    // becomes final; calls come one at a time, with rising values.
    int inputNeeded(int piece) const { return needed_[static_cast<std::size_t>(piece)]; }
    void keepFinal(int finalUpTo) const {
        if (keep_) keep_(finalUpTo);
    }

private:
    friend class MicroDriftModule;
    int count_ = 0;
    std::function<void(int)> make_;
    std::vector<int> needed_;
    std::function<void(int)> keep_;
};

// A channel's micro drift, drawn and planned for a length before any sample is read (the plan
// depends on the length only).
class MicroDriftPlan {
public:
    bool pitch() const { return (stages_ & 1) != 0; }
    bool level() const { return (stages_ & 2) != 0; }
    // Once, on a channel of the planned length: keeps aside the samples the pieces read beyond their
    // ends and returns the pieces. Reads that reach too far for pieces are applied whole here.
    MicroDriftPieces applyTo(float* samples, const CancelCheck& cancel) const;
    // Instead of applyTo, once, on a channel that is still being written from its start: pieces
    // that follow the writer. Nothing where the reads reach too far for pieces (applyTo then
    // applies the drift whole, once the channel is complete).
    std::optional<MicroDriftPieces> followWriter(float* samples) const;

private:
    friend class MicroDriftModule;
    int stages_ = 0;
    std::function<MicroDriftPieces(float*, const CancelCheck&)> apply_;
    std::function<std::optional<MicroDriftPieces>(float*)> follow_;
};

class MicroDriftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "micro_drift"; }
    const char* description() const override { return "Micro drift - micro-modulation organique sub-audible"; }

    // Works in place; also used by the chain runner's finaliser on a finished channel.
    void applyMicroDrift(float* samples, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) const;
    // The draws and planning of applyMicroDrift for count samples (progress gets its first report).
    MicroDriftPlan planMicroDrift(int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                                  const ModuleProgress& progress) const;
};

}  // namespace nimbral
