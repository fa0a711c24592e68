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

#include <cstdio>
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

// Decodes a whole stream into per-channel float vectors; false when it cannot be opened
// as audio. A stream that opens but holds no decodable frame gives empty channels.
bool decodeWhole(juce::InputStream& input, std::vector<std::vector<float>>& channels, double& rate) {
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer) return false;
    std::unique_ptr<AVIOContext, IoContextDeleter> io(
        avio_alloc_context(ioBuffer, kIoBufferSize, 0, &input, readPacket, nullptr, seekStream));
    if (!io) {
        av_free(ioBuffer);
        return false;
    }
    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat) return false;
    rawFormat->pb = io.get();
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&rawFormat, nullptr, nullptr, nullptr) < 0) return false;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) return false;
    AVStream* stream = format->streams[streamIndex];

    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return false;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;

    const int channelCount = decoder->ch_layout.nb_channels;
    if (channelCount > kMaxFileChannels) {
        std::fprintf(stderr, "[Nimbral] The stream has %d channels; at most %d channels can be read\n", channelCount,
                     kMaxFileChannels);
        return false;
    }
    if (channelCount < 1 || decoder->sample_rate <= 0) return false;
    rate = decoder->sample_rate;

    SwrContext* rawSwr = nullptr;
    AVChannelLayout layout;
    av_channel_layout_copy(&layout, &decoder->ch_layout);
    const int swrOk = swr_alloc_set_opts2(&rawSwr, &layout, AV_SAMPLE_FMT_FLTP, decoder->sample_rate, &layout,
                                          decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    std::unique_ptr<SwrContext, SwrDeleter> swr(rawSwr);
    if (swrOk < 0 || !swr || swr_init(swr.get()) < 0) return false;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return false;

    channels.assign(static_cast<std::size_t>(channelCount), {});
    long long total = 0;
    std::vector<float*> planes(static_cast<std::size_t>(channelCount));

    auto drainFrames = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return true;  // a damaged frame: keep what decoded so far
            const int frames = frame->nb_samples;
            if (frames > 0) {
                if (total + frames > kMaxDecodedFrames) return false;
                for (int c = 0; c < channelCount; ++c) {
                    auto& ch = channels[static_cast<std::size_t>(c)];
                    ch.resize(static_cast<std::size_t>(total + frames));
                    planes[static_cast<std::size_t>(c)] = ch.data() + total;
                }
                const int converted =
                    swr_convert(swr.get(), reinterpret_cast<uint8_t**>(planes.data()), frames,
                                const_cast<const uint8_t**>(frame->extended_data), frames);
                if (converted < 0) return false;
                total += converted;
                for (auto& ch : channels) ch.resize(static_cast<std::size_t>(total));
            }
            av_frame_unref(frame.get());
        }
    };

    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            if (avcodec_send_packet(decoder.get(), packet.get()) < 0) {
                av_packet_unref(packet.get());
                continue;  // skip a corrupt packet
            }
            if (!drainFrames()) return false;
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    return drainFrames();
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
