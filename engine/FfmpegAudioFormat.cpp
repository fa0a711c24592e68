// FFmpeg-backed reader: the stream is decoded whole into planar float on opening
// (sources are read whole anyway), so the reported length is the exact decoded one.
#include "engine/FfmpegAudioFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/AudioFileReading.h"

namespace nimbral {
namespace {

constexpr int kIoBufferSize = 32768;
// Refuse absurd streams instead of decoding without bound: 30 min at 192 kHz.
constexpr long long kMaxDecodedFrames = 345600000LL;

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
    static std::unique_ptr<DecodePass> open(juce::InputStream& input) {
        auto pass = std::unique_ptr<DecodePass>(new DecodePass());
        return pass->start(input) ? std::move(pass) : nullptr;
    }
    ~DecodePass() { av_channel_layout_uninit(&inLayout_); }
    DecodePass(const DecodePass&) = delete;
    DecodePass& operator=(const DecodePass&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }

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

    bool start(juce::InputStream& input) {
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
        channels_ = streamChannels;
        rate_ = decoder_->sample_rate;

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
    bool inputEnded_ = false;
    bool finished_ = false;
    Planes scratch_;
    std::vector<float*> pointers_;
};

// Decodes a whole stream into per-channel float vectors; false when it cannot be opened
// as audio. A stream that opens but holds no decodable frame gives empty channels.
bool decodeWhole(juce::InputStream& input, Planes& channels, double& rate) {
    const std::unique_ptr<DecodePass> pass = DecodePass::open(input);
    if (!pass) return false;
    rate = pass->rate();
    channels.assign(static_cast<std::size_t>(pass->channels()), {});
    Planes planes;
    long long total = 0;
    int got = 0;
    while ((got = pass->next(planes)) > 0) {
        if (total + got > kMaxDecodedFrames) return false;
        for (std::size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), planes[c].begin(), planes[c].end());
        total += got;
    }
    return got == 0;
}

class FfmpegReader final : public juce::AudioFormatReader {
public:
    FfmpegReader(juce::InputStream* stream, std::vector<std::vector<float>> decoded, double rate,
                 const juce::String& formatName)
        : juce::AudioFormatReader(stream, formatName), decoded_(std::move(decoded)) {
        sampleRate = rate;
        numChannels = static_cast<unsigned int>(decoded_.size());
        lengthInSamples = decoded_.empty() ? 0 : static_cast<juce::int64>(decoded_.front().size());
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override {
        for (int c = 0; c < numDestChannels; ++c) {
            auto* dest = reinterpret_cast<float*>(destChannels[c]);
            if (dest == nullptr) continue;
            dest += startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i) {
                const juce::int64 pos = startSampleInFile + i;
                float v = 0.0f;
                if (c < static_cast<int>(decoded_.size()) && pos >= 0 && pos < lengthInSamples)
                    v = decoded_[static_cast<std::size_t>(c)][static_cast<std::size_t>(pos)];
                dest[i] = v;
            }
        }
        return true;
    }

private:
    std::vector<std::vector<float>> decoded_;
};

}  // namespace

FfmpegAudioFormat::FfmpegAudioFormat(const juce::String& formatName, const juce::StringArray& extensions)
    : juce::AudioFormat(formatName, extensions) {
    av_log_set_level(AV_LOG_ERROR);
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails) {
    if (sourceStream == nullptr) return nullptr;
    std::vector<std::vector<float>> decoded;
    double rate = 0.0;
    bool ok = false;
    try {
        ok = decodeWhole(*sourceStream, decoded, rate);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        if (deleteStreamIfOpeningFails) delete sourceStream;
        return nullptr;
    }
    return new FfmpegReader(sourceStream, std::move(decoded), rate, getFormatName());
}

}  // namespace nimbral
