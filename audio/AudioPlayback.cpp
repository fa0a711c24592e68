// The player's loading rules and device handling around its transport.
#include "audio/AudioPlayback.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/PlaybackTransport.h"
#include "audio/SoundDecoder.h"
#include "core/FloatMode.h"

namespace nimbral {
namespace {

// Holds one sound, decoded from a file into its own buffers or borrowed by pointer, and opens an
// output device that pulls frames from the transport on its own thread. Play, pause and stop only
// post requests, which the transport applies when it renders its next buffer. A load unloads
// first, hands the sound to the transport, resets it and opens the device last, because
// openDevice() also starts the callbacks. Unloading goes the other way: the device goes first, the
// samples after it.
constexpr int kDecodeBlockFrames = 16384;

}  // namespace

// The device gets this struct's address as its callback argument, so the struct must stay at one
// place in memory until the device is closed.
struct AudioPlayback::Impl {
    AudioOutputDeviceFactory deviceFactory;
    std::unique_ptr<AudioOutputDevice> device;
    bool deviceInitialised = false;
    bool deviceStarted = false;
    // Filled by loadFile() only; with borrowed audio it stays empty. The transport holds raw
    // pointers into these vectors, so they must not be resized while a device is open.
    std::vector<std::vector<float>> channelBuffers;
    PlaybackTransport transport;

    // Starts the device; a device that went away is reopened first (the transport
    // keeps its place), so playback survives an unplugged output.
    bool startDevice(AudioPlayback& owner) {
        if (deviceInitialised && device->isLost()) {
            device->close();
            // Cleared before the reopening, so if that fails play() returns false and isLoaded()
            // reports false until another load succeeds.
            deviceInitialised = false;
            deviceStarted = false;
            if (!owner.openDevice()) return false;
        }
        // openDevice() has already tried to start a reopened device, so this starts only one that
        // is still halted.
        if (!deviceStarted && device->start()) deviceStarted = true;
        return deviceStarted;
    }
};

AudioPlayback::AudioPlayback() : AudioPlayback(&makeSdlOutputDevice) {}

AudioPlayback::AudioPlayback(AudioOutputDeviceFactory deviceFactory) : impl_(std::make_unique<Impl>()) {
    impl_->deviceFactory = std::move(deviceFactory);
    impl_->transport.resetTransport();
}

AudioPlayback::~AudioPlayback() { unload(); }

void AudioPlayback::setDeviceFactory(AudioOutputDeviceFactory deviceFactory) {
    impl_->deviceFactory = std::move(deviceFactory);
}

void AudioPlayback::dataCallback(void* user, float* interleaved, int frames) {
    // Filter tails decaying into denormals would slow the device thread; setting the
    // thread's float mode is a register write, cheap enough for every buffer.
    enableFlushDenormals();
    static_cast<Impl*>(user)->transport.render(interleaved, frames);
}

// Opens the device for the transport's current channel count and rate, so setSound() must have
// run. The new device replaces the held one only once it has opened; one that fails is destroyed
// here.
bool AudioPlayback::openDevice() {
    Impl& p = *impl_;
    std::unique_ptr<AudioOutputDevice> device = p.deviceFactory ? p.deviceFactory() : nullptr;
    if (!device ||
        !device->open(p.transport.channelCount(), p.transport.sampleRate(), &AudioPlayback::dataCallback, &p)) {
        return false;
    }
    p.device = std::move(device);
    p.deviceInitialised = true;
    // A device that opens but does not start is no failure: play() tries again.
    p.deviceStarted = p.device->start();
    return true;
}

void AudioPlayback::unload() {
    Impl& p = *impl_;
    if (p.device) {
        // The callback reads the samples on the device's thread. stop() returns only when no
        // callback is running, so the steps below can drop the sound.
        if (p.deviceStarted) p.device->stop();
        p.device->close();
        p.device.reset();
    }
    p.deviceInitialised = false;
    p.deviceStarted = false;
    // The transport lets go of its pointers before the memory behind them is freed.
    p.transport.clearSound();
    p.channelBuffers.clear();
    p.channelBuffers.shrink_to_fit();
    p.transport.resetTransport();
}

bool AudioPlayback::loadFile(const std::string& utf8Path) {
    unload();
    Impl& p = *impl_;
    SoundDecoder decoder;
    if (!decoder.open(utf8Path)) return false;
    const int channels = decoder.channelCount();
    const int rate = decoder.sampleRate();
    if (channels < 1 || rate < 1) return false;

    std::int64_t frames = 0;
    try {
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels));
        // Every channel gets its announced length up front, so the decoder writes straight into
        // place and no buffer moves during the loop.
        for (auto& buffer : buffers) buffer.resize(static_cast<std::size_t>(decoder.lengthFrames()));
        std::vector<float*> block(static_cast<std::size_t>(channels));
        while (frames < decoder.lengthFrames()) {
            // Each block lands right behind the frames decoded so far. A file of 40000 frames is
            // read as 16384, 16384 and 7232.
            for (int c = 0; c < channels; ++c) block[static_cast<std::size_t>(c)] = buffers[static_cast<std::size_t>(c)].data() + frames;
            const int want = static_cast<int>(std::min<std::int64_t>(kDecodeBlockFrames, decoder.lengthFrames() - frames));
            const int got = decoder.read(block.data(), want);
            frames += got;
            // A short read ends the decoding. The sound then keeps the frames that did arrive, and
            // the buffers are trimmed to that count below.
            if (got < want) break;
        }
        if (frames < 1) return false;
        for (auto& buffer : buffers) buffer.resize(static_cast<std::size_t>(frames));
        // The player takes the buffers only after the whole decode, so running out of memory
        // leaves it unloaded.
        p.channelBuffers = std::move(buffers);
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::vector<const float*> pointers;
    for (const auto& buffer : p.channelBuffers) pointers.push_back(buffer.data());
    p.transport.setSound(std::move(pointers), frames, channels, rate);
    p.transport.resetTransport();
    if (!openDevice()) {
        // After a failed open no device is held, so nothing can still be reading the samples freed
        // here.
        p.channelBuffers.clear();
        p.channelBuffers.shrink_to_fit();
        p.transport.clearSound();
        p.transport.resetTransport();
        return false;
    }
    return true;
}

bool AudioPlayback::loadBuffers(std::vector<const float*> channels, std::int64_t frames, int channelCount,
                                int sampleRate) {
    unload();
    // Bad arguments are found after the unload, so they too leave the player empty.
    if (frames < 1 || channelCount < 1 || sampleRate < 1) return false;
    if (channels.size() < static_cast<std::size_t>(channelCount)) return false;
    if (std::any_of(channels.begin(), channels.begin() + channelCount, [](const float* c) { return c == nullptr; })) {
        return false;
    }
    // Surplus pointers are cut off, so the transport sees exactly one per channel; too few were
    // refused above.
    channels.resize(static_cast<std::size_t>(channelCount));
    Impl& p = *impl_;
    p.transport.setSound(std::move(channels), frames, channelCount, sampleRate);
    p.transport.resetTransport();
    if (!openDevice()) {
        p.transport.clearSound();
        p.transport.resetTransport();
        return false;
    }
    return true;
}

bool AudioPlayback::loadFromEngineOutput(NimbralEngine* engine) {
    // A null engine, an empty output or a null channel returns before loadBuffers(), so the sound
    // loaded until now stays.
    if (engine == nullptr) return false;
    const std::int64_t frames = engineGetOutputSampleCount(engine);
    const int channels = engineGetOutputChannelCount(engine);
    const int rate = engineGetSampleRate(engine);
    if (frames <= 0 || channels <= 0 || rate <= 0) return false;
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c) {
        const float* channel = engineGetOutputChannel(engine, c);
        if (channel == nullptr) return false;
        pointers.push_back(channel);
    }
    return loadBuffers(std::move(pointers), frames, channels, rate);
}

bool AudioPlayback::play() {
    Impl& p = *impl_;
    if (!p.deviceInitialised) return false;
    // Posted before the device starts, so the first callback already finds the request. The result
    // says that a device was open on entry, not that it started.
    p.transport.post(PlaybackCommand::Play);
    p.startDevice(*this);
    return true;
}

void AudioPlayback::resume() { play(); }

void AudioPlayback::pause() {
    if (impl_->deviceInitialised) impl_->transport.post(PlaybackCommand::Pause);
}

void AudioPlayback::stop() {
    if (impl_->deviceInitialised) impl_->transport.post(PlaybackCommand::Stop);
}

void AudioPlayback::seek(float fraction) {
    Impl& p = *impl_;
    const std::int64_t frames = p.transport.frameCount();
    if (frames < 1) return;
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so it becomes 0
    // first.
    const float clamped = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    // With 48000 frames, 0.5 gives frame 24000, while 1.0 would give 48000 and is cut to the last
    // frame, 47999.
    const auto target = std::min(frames - 1, static_cast<std::int64_t>(clamped * static_cast<float>(frames)));
    // While callbacks run, the render thread moves the position, so the seek is posted. Without
    // them nothing would pick it up, so the position is written directly.
    if (p.deviceStarted) {
        p.transport.requestSeek(target);
    } else {
        p.transport.placeStopped(target);
    }
}

void AudioPlayback::setLoop(bool loop) { impl_->transport.setLoop(loop); }

void AudioPlayback::setVolume(float volume) {
    impl_->transport.setGain(std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
}

void AudioPlayback::setFilters(double lowCutHz, double highCutHz) {
    impl_->transport.setCutoffs(lowCutHz, highCutHz);
}

bool AudioPlayback::isLoaded() const { return impl_->deviceInitialised && impl_->transport.frameCount() > 0; }

bool AudioPlayback::isPlaying() const {
    // A lost device calls back no more: report it stopped rather than frozen mid-play.
    if (impl_->deviceInitialised && impl_->device->isLost()) return false;
    return impl_->transport.isPlaying();
}

bool AudioPlayback::isPaused() const { return impl_->transport.isPaused(); }

float AudioPlayback::positionSeconds() const {
    const int rate = impl_->transport.sampleRate();
    return rate <= 0 ? 0.0f : static_cast<float>(impl_->transport.position()) / static_cast<float>(rate);
}

float AudioPlayback::durationSeconds() const {
    const int rate = impl_->transport.sampleRate();
    // clearSound() keeps the rate, so after an unload the frame count of 0 gives the 0 seconds.
    // 96000 frames at 48000 Hz give 2.
    return rate <= 0 ? 0.0f : static_cast<float>(impl_->transport.frameCount()) / static_cast<float>(rate);
}

float AudioPlayback::progress() const {
    const std::int64_t frames = impl_->transport.frameCount();
    // Divided as double because float counts whole frames exactly only up to 16777216, about 350
    // seconds at 48000 Hz.
    return frames <= 0 ? 0.0f
                       : static_cast<float>(static_cast<double>(impl_->transport.position()) / static_cast<double>(frames));
}

}  // namespace nimbral
