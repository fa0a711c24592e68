// FFmpeg-backed readers. Loading decodes the stream whole into planar float on opening
// (sources are read whole anyway), so the reported length is the exact decoded one.
// Converting decodes it twice, once to count its frames and once as it is read, so a
// long stream never sits in memory.
#include "engine/FfmpegAudioFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/AudioFileReading.h"

namespace nimbral {
namespace {

constexpr int kIoBufferSize = 32768;
// A whole decode keeps at most this many samples, counted over every kept channel: 30
// minutes at 192 kHz in stereo, the largest source loading keeps. More is refused
// instead of decoded without bound.
constexpr long long kMaxDecodedSamples = 2 * 345600000LL;
// Counting a streamed decode stops one frame past the frames any read takes.
constexpr long long kMaxCountedFrames = 345600000LL + 1;
// Whole decodes grow in blocks of this many frames, never by copying what they hold.
constexpr int kBlockFrames = 1 << 20;

int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* stream = static_cast<juce::InputStream*>(opaque);
    const int got = stream->read(buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t seekStream(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<juce::InputStream*>(opaque);
    if (whence == AVSEEK_SIZE) return stream->getTotalLength();
    whence &= ~AVSEEK_FORCE;
    int64_t target = offset;
    if (whence == SEEK_CUR) target = stream->getPosition() + offset;
    else if (whence == SEEK_END) target = stream->getTotalLength() + offset;
    return stream->setPosition(target) ? target : -1;
}

struct FormatContextDeleter {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using Planes = std::vector<std::vector<float>>;

// One pass over a stream from its start. Every decoded frame is converted from its own
// channel layout, sample format and rate, since a stream may change them partway (two
// MP3s joined, chained Ogg streams): into planar float at the rate the stream opened
// with, and into its channel count. A mono frame fills every channel; a frame with fewer
// channels fills the first ones and leaves the rest silent; extra channels are dropped.
class DecodePass {
public:
    static std::unique_ptr<DecodePass> open(juce::InputStream& input, int keptChannels) {
        auto pass = std::unique_ptr<DecodePass>(new DecodePass());
        return pass->start(input, keptChannels) ? std::move(pass) : nullptr;
    }
    ~DecodePass() { av_channel_layout_uninit(&inLayout_); }
    DecodePass(const DecodePass&) = delete;
    DecodePass& operator=(const DecodePass&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // What the stream's header says about its length, 0 when it says nothing.
    double claimedSeconds() const { return claimedSeconds_; }

    // Replaces out with the next frames, channels() planes of the returned count: 0 at the
    // end of the stream, -1 when a frame cannot be converted.
    int next(Planes& out) {
        out.resize(static_cast<std::size_t>(channels_));
        for (auto& plane : out) plane.clear();
        while (!finished_) {
            const int r = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (r == 0) {
                const int produced = convertFrame(out);
                av_frame_unref(frame_.get());
                if (produced != 0) return produced;
                continue;
            }
            if (inputEnded_) {
                // Flushed: whatever the decoder says now, it has nothing more.
                finished_ = true;
                return swr_ ? convert(nullptr, 0, out) : 0;
            }
            feed();  // EAGAIN, or a damaged frame: either way the next packet goes in
        }
        return 0;
    }

private:
    DecodePass() = default;

    bool start(juce::InputStream& input, int keptChannels) {
        if (!input.setPosition(0)) return false;
        auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!ioBuffer) return false;
        io_.reset(avio_alloc_context(ioBuffer, kIoBufferSize, 0, &input, readPacket, nullptr, seekStream));
        if (!io_) {
            av_free(ioBuffer);
            return false;
        }
        AVFormatContext* rawFormat = avformat_alloc_context();
        if (!rawFormat) return false;
        rawFormat->pb = io_.get();
        rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&rawFormat, nullptr, nullptr, nullptr) < 0) return false;
        format_.reset(rawFormat);
        if (avformat_find_stream_info(format_.get(), nullptr) < 0) return false;

        const AVCodec* codec = nullptr;
        streamIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex_ < 0 || codec == nullptr) return false;
        const AVStream* stream = format_->streams[streamIndex_];
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream->codecpar) < 0) return false;
        if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return false;

        const int streamChannels = decoder_->ch_layout.nb_channels;
        if (streamChannels > kMaxFileChannels) {
            std::fprintf(stderr, "[Nimbral] The stream has %d channels; at most %d channels can be read\n",
                         streamChannels, kMaxFileChannels);
            return false;
        }
        if (streamChannels < 1 || decoder_->sample_rate <= 0) return false;
        channels_ = keptChannels > 0 ? std::min(streamChannels, keptChannels) : streamChannels;
        rate_ = decoder_->sample_rate;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
            format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            claimedSeconds_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);

        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        return packet_ && frame_;
    }

    // Sends the stream's next packet to the decoder, or, at the end of the input, the flush.
    void feed() {
        while (true) {
            if (av_read_frame(format_.get(), packet_.get()) < 0) {
                avcodec_send_packet(decoder_.get(), nullptr);
                inputEnded_ = true;
                return;
            }
            const bool ours = packet_->stream_index == streamIndex_;
            if (ours) avcodec_send_packet(decoder_.get(), packet_.get());  // a corrupt packet is skipped
            av_packet_unref(packet_.get());
            if (ours) return;
        }
    }

    bool converterFits(const AVFrame& f) const {
        return swr_ && inFormat_ == f.format && inRate_ == f.sample_rate &&
               av_channel_layout_compare(&inLayout_, &f.ch_layout) == 0;
    }

    // A converter of the frame's layout, format and rate into planar float at the
    // stream's rate, keeping the frame's channels as they are.
    bool setConverter(const AVFrame& f) {
        swr_.reset();
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, &f.ch_layout) < 0) return false;
        SwrContext* raw = nullptr;
        const int ok = swr_alloc_set_opts2(&raw, &inLayout_, AV_SAMPLE_FMT_FLTP, rate_, &inLayout_,
                                           static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
        swr_.reset(raw);
        if (ok < 0 || !swr_ || swr_init(swr_.get()) < 0) {
            swr_.reset();
            return false;
        }
        inFormat_ = f.format;
        inRate_ = f.sample_rate;
        return true;
    }

    int convertFrame(Planes& out) {
        const AVFrame& f = *frame_;
        const int frameChannels = f.ch_layout.nb_channels;
        if (f.nb_samples <= 0 || frameChannels < 1 || frameChannels > kMaxFileChannels || f.sample_rate <= 0)
            return 0;  // nothing usable in it
        int produced = 0;
        if (!converterFits(f)) {
            // What a resampling converter still holds belongs before this frame.
            if (swr_) {
                const int tail = convert(nullptr, 0, out);
                if (tail < 0) return -1;
                produced += tail;
            }
            if (!setConverter(f)) return -1;
        }
        const int got = convert(const_cast<const uint8_t**>(f.extended_data), f.nb_samples, out);
        return got < 0 ? -1 : produced + got;
    }

    // Runs the converter on count input frames (none: its held-back tail) and appends
    // what it gives to out, mapped to the stream's channels.
    int convert(const uint8_t** in, int count, Planes& out) {
        const int capacity = swr_get_out_samples(swr_.get(), count);
        if (capacity <= 0) return 0;
        const int inChannels = inLayout_.nb_channels;
        scratch_.resize(static_cast<std::size_t>(inChannels));
        pointers_.resize(static_cast<std::size_t>(inChannels));
        for (int c = 0; c < inChannels; ++c) {
            auto& plane = scratch_[static_cast<std::size_t>(c)];
            plane.resize(static_cast<std::size_t>(capacity));
            pointers_[static_cast<std::size_t>(c)] = plane.data();
        }
        const int got = swr_convert(swr_.get(), reinterpret_cast<uint8_t**>(pointers_.data()), capacity, in, count);
        if (got <= 0) return got;
        for (int c = 0; c < channels_; ++c) {
            auto& plane = out[static_cast<std::size_t>(c)];
            const int from = inChannels == 1 ? 0 : c;
            if (from < inChannels) {
                const float* x = scratch_[static_cast<std::size_t>(from)].data();
                plane.insert(plane.end(), x, x + got);
            } else {
                plane.resize(plane.size() + static_cast<std::size_t>(got), 0.0f);
            }
        }
        return got;
    }

    // Declared in the order they may be released in reverse: the converter and frames
    // first, the format context before the I/O context it reads through.
    std::unique_ptr<AVIOContext, IoContextDeleter> io_;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format_;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<SwrContext, SwrDeleter> swr_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    int streamIndex_ = -1;
    int channels_ = 0;
    int rate_ = 0;
    double claimedSeconds_ = 0.0;
    bool inputEnded_ = false;
    bool finished_ = false;
    Planes scratch_;
    std::vector<float*> pointers_;
};

// The frames a limit allows, or -1 for none.
long long longestFrames(const DecodeLimits& limits, int rate) {
    return limits.longestSeconds > 0.0 ? static_cast<long long>(std::floor(limits.longestSeconds * rate)) : -1;
}

// A rate the caller does not take is refused as such before the length (which the rate turns
// into seconds) is judged.
bool refusedForRate(const DecodeLimits& limits, DecodeOutcome& outcome, const DecodePass& pass) {
    if (limits.lowestRate <= 0 || (pass.rate() >= limits.lowestRate && pass.rate() <= limits.highestRate)) return false;
    outcome.unsupportedRate = pass.rate();
    return true;
}

void refuseAsTooLong(DecodeOutcome& outcome, long long frames, const DecodePass& pass) {
    outcome.tooLong = true;
    outcome.knownSeconds = std::max(static_cast<double>(frames) / pass.rate(), pass.claimedSeconds());
}

// One channel of a whole decode, held in blocks so it grows without copying.
class BlockedChannel {
public:
    void append(const float* x, std::size_t n) {
        while (n > 0) {
            if (blocks_.empty() || blocks_.back().size() == kBlockFrames) {
                blocks_.emplace_back();
                blocks_.back().reserve(kBlockFrames);
            }
            auto& block = blocks_.back();
            const std::size_t take = std::min(n, kBlockFrames - block.size());
            block.insert(block.end(), x, x + take);
            x += take;
            n -= take;
        }
    }
    void copy(long long start, int count, float* dest) const {
        while (count > 0) {
            const auto& block = blocks_[static_cast<std::size_t>(start / kBlockFrames)];
            const auto at = static_cast<std::size_t>(start % kBlockFrames);
            const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), block.size() - at));
            std::memcpy(dest, block.data() + at, static_cast<std::size_t>(take) * sizeof(float));
            dest += take;
            start += take;
            count -= take;
        }
    }

private:
    std::vector<std::vector<float>> blocks_;
};

class WholeReader final : public juce::AudioFormatReader {
public:
    WholeReader(juce::InputStream* stream, std::vector<BlockedChannel> decoded, long long frames, double rate,
                const juce::String& formatName)
        : juce::AudioFormatReader(stream, formatName), decoded_(std::move(decoded)) {
        sampleRate = rate;
        numChannels = static_cast<unsigned int>(decoded_.size());
        lengthInSamples = frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override {
        const juce::int64 from = std::clamp<juce::int64>(startSampleInFile, 0, lengthInSamples);
        const juce::int64 to = std::clamp<juce::int64>(startSampleInFile + numSamples, 0, lengthInSamples);
        for (int c = 0; c < numDestChannels; ++c) {
            auto* dest = reinterpret_cast<float*>(destChannels[c]);
            if (dest == nullptr) continue;
            dest += startOffsetInDestBuffer;
            std::fill(dest, dest + numSamples, 0.0f);
            if (c < static_cast<int>(decoded_.size()) && to > from)
                decoded_[static_cast<std::size_t>(c)].copy(from, static_cast<int>(to - from),
                                                           dest + (from - startSampleInFile));
        }
        return true;
    }

private:
    std::vector<BlockedChannel> decoded_;
};

// Decodes the whole stream; null when it is not audio, breaks a limit or the sample cap.
std::unique_ptr<juce::AudioFormatReader> decodeWhole(std::unique_ptr<juce::InputStream>& input,
                                                     const DecodeLimits& limits, DecodeOutcome& outcome,
                                                     const juce::String& formatName) {
    const std::unique_ptr<DecodePass> pass = DecodePass::open(*input, limits.keptChannels);
    if (!pass || refusedForRate(limits, outcome, *pass)) return nullptr;
    const long long longest = longestFrames(limits, pass->rate());
    std::vector<BlockedChannel> channels(static_cast<std::size_t>(pass->channels()));
    Planes planes;
    long long total = 0;
    int got = 0;
    while ((got = pass->next(planes)) > 0) {
        if (longest >= 0 && total + got > longest) {
            refuseAsTooLong(outcome, total + got, *pass);
            return nullptr;
        }
        if ((total + got) * pass->channels() > kMaxDecodedSamples) return nullptr;
        for (std::size_t c = 0; c < channels.size(); ++c)
            channels[c].append(planes[c].data(), static_cast<std::size_t>(got));
        total += got;
    }
    if (got < 0) return nullptr;
    const double rate = pass->rate();
    return std::make_unique<WholeReader>(input.release(), std::move(channels), total, rate, formatName);
}

// Decodes as it is read. Reads are expected in order, as converting makes them; a read
// before the frames already passed starts the decode again from the beginning.
class StreamedReader final : public juce::AudioFormatReader {
public:
    StreamedReader(juce::InputStream* stream, std::unique_ptr<DecodePass> pass, long long frames, int keptChannels,
                   const juce::String& formatName)
        : juce::AudioFormatReader(stream, formatName), pass_(std::move(pass)), keptChannels_(keptChannels) {
        sampleRate = pass_->rate();
        numChannels = static_cast<unsigned int>(pass_->channels());
        lengthInSamples = frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override {
        int done = 0;
        while (done < numSamples) {
            const juce::int64 at = startSampleInFile + done;
            if (at < 0 || at >= lengthInSamples) break;
            if (at < pendingStart_ && !restart()) break;
            const juce::int64 pendingEnd = pendingStart_ + pendingCount_;
            if (at >= pendingEnd) {
                if (!pass_) break;
                pendingStart_ = pendingEnd;
                pendingCount_ = std::max(pass_->next(pending_), 0);
                if (pendingCount_ == 0) pass_.reset();  // the stream ended before its counted length
                continue;
            }
            const auto offset = static_cast<std::size_t>(at - pendingStart_);
            const int take = static_cast<int>(std::min<juce::int64>(numSamples - done, pendingEnd - at));
            for (int c = 0; c < numDestChannels; ++c) {
                auto* dest = reinterpret_cast<float*>(destChannels[c]);
                if (dest == nullptr) continue;
                dest += startOffsetInDestBuffer + done;
                if (c < static_cast<int>(pending_.size()))
                    std::memcpy(dest, pending_[static_cast<std::size_t>(c)].data() + offset,
                                static_cast<std::size_t>(take) * sizeof(float));
                else
                    std::fill(dest, dest + take, 0.0f);
            }
            done += take;
        }
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = reinterpret_cast<float*>(destChannels[c]))
                std::fill(dest + startOffsetInDestBuffer + done, dest + startOffsetInDestBuffer + numSamples, 0.0f);
        return true;
    }

private:
    bool restart() {
        pass_.reset();
        pass_ = DecodePass::open(*input, keptChannels_);
        pendingStart_ = 0;
        pendingCount_ = 0;
        return pass_ != nullptr;
    }

    std::unique_ptr<DecodePass> pass_;
    int keptChannels_;
    Planes pending_;
    juce::int64 pendingStart_ = 0;
    int pendingCount_ = 0;
};

// Counts the stream's frames with a first pass, then opens the pass that reads.
std::unique_ptr<juce::AudioFormatReader> decodeStreamed(std::unique_ptr<juce::InputStream>& input,
                                                        const DecodeLimits& limits, DecodeOutcome& outcome,
                                                        const juce::String& formatName) {
    long long total = 0;
    {
        const std::unique_ptr<DecodePass> counting = DecodePass::open(*input, limits.keptChannels);
        if (!counting || refusedForRate(limits, outcome, *counting)) return nullptr;
        const long long longest = longestFrames(limits, counting->rate());
        Planes planes;
        int got = 0;
        while (total < kMaxCountedFrames && (got = counting->next(planes)) > 0) {
            total += got;
            if (longest >= 0 && total > longest) {
                refuseAsTooLong(outcome, total, *counting);
                return nullptr;
            }
        }
        if (got < 0) return nullptr;
    }
    std::unique_ptr<DecodePass> reading = DecodePass::open(*input, limits.keptChannels);
    if (!reading) return nullptr;
    return std::make_unique<StreamedReader>(input.release(), std::move(reading), total, limits.keptChannels,
                                            formatName);
}

}  // namespace

FfmpegAudioFormat::FfmpegAudioFormat(const juce::String& formatName, const juce::StringArray& extensions)
    : juce::AudioFormat(formatName, extensions) {
    av_log_set_level(AV_LOG_ERROR);
}

std::unique_ptr<juce::AudioFormatReader> FfmpegAudioFormat::createLimitedReader(
    std::unique_ptr<juce::InputStream>& sourceStream, const DecodeLimits& limits, DecodeOutcome& outcome) {
    outcome = DecodeOutcome{};
    if (!sourceStream) return nullptr;
    try {
        return limits.streamed ? decodeStreamed(sourceStream, limits, outcome, getFormatName())
                               : decodeWhole(sourceStream, limits, outcome, getFormatName());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails) {
    std::unique_ptr<juce::InputStream> stream(sourceStream);
    DecodeOutcome outcome;
    std::unique_ptr<juce::AudioFormatReader> reader = createLimitedReader(stream, DecodeLimits{}, outcome);
    if (!reader && !deleteStreamIfOpeningFails) (void)stream.release();
    return reader.release();
}

}  // namespace nimbral
