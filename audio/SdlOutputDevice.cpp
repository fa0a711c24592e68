// SDL audio devices: process-wide subsystem start with a fallback to the dummy driver,
// and one device per player that forwards SDL's callback to the player's renderer.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "audio/AudioOutputDevice.h"

namespace nimbral {
namespace {

constexpr const char* kDummyDriver = "dummy";
// SDL refuses more; asking anyway would only cost a needless driver switch.
constexpr int kMaxDeviceChannels = 8;

// SDL's audio subsystem is process-wide and a driver can only be swapped while no
// device is open, so every open and close goes through here.
class SdlAudioSystem {
public:
    static SdlAudioSystem& instance() {
        static SdlAudioSystem system;
        return system;
    }

    SDL_AudioDeviceID open(SDL_AudioSpec& want) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ensureStarted()) return 0;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0 && openDevices_ == 0 && !usingDummy()) {
            // No output here (no sound card, no sound server): keep the program
            // working on the dummy driver, whose thread still pulls every buffer.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            started_ = false;
            if (startWith(kDummyDriver)) device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (device != 0) ++openDevices_;
        return device;
    }

    void close(SDL_AudioDeviceID device) {
        std::lock_guard<std::mutex> lock(mutex_);
        SDL_CloseAudioDevice(device);
        --openDevices_;
    }

private:
    bool ensureStarted() {
        if (started_) return true;
        return startWith(nullptr) || startWith(kDummyDriver);
    }

    bool startWith(const char* driver) {
        if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        // Starting audio starts SDL's events, which would take SIGTERM and SIGINT over and turn them into
        // a quit event nobody reads: the program would no longer end on either. They stay the program's.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
        started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return started_;
    }

    bool usingDummy() const {
        const char* current = SDL_GetCurrentAudioDriver();
        return current != nullptr && std::strcmp(current, kDummyDriver) == 0;
    }

    std::mutex mutex_;
    bool started_ = false;
    int openDevices_ = 0;
};

class SdlOutputDevice final : public AudioOutputDevice {
public:
    ~SdlOutputDevice() override { close(); }

    bool open(int channels, int sampleRate, RenderCallback callback, void* user) override {
        close();
        if (channels < 1 || channels > kMaxDeviceChannels || sampleRate < 1) return false;
        callback_ = callback;
        user_ = user;
        channels_ = channels;
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = bufferFrames(sampleRate);
        want.callback = &SdlOutputDevice::fill;
        want.userdata = this;
        device_ = SdlAudioSystem::instance().open(want);
        return device_ != 0;
    }

    bool start() override {
        if (device_ == 0) return false;
        SDL_PauseAudioDevice(device_, 0);
        return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
    }

    void stop() override {
        if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    }

    void close() override {
        if (device_ == 0) return;
        SdlAudioSystem::instance().close(device_);
        device_ = 0;
    }

    bool isLost() const override { return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

private:
    // About 20 ms, a power of two as SDL prefers.
    static Uint16 bufferFrames(int sampleRate) {
        Uint16 frames = 64;
        while (frames < 8192 && frames < sampleRate / 50) frames = static_cast<Uint16>(frames * 2);
        return frames;
    }

    static void SDLCALL fill(void* self, Uint8* stream, int bytes) {
        auto* device = static_cast<SdlOutputDevice*>(self);
        const int frames = bytes / static_cast<int>(sizeof(float) * static_cast<unsigned>(device->channels_));
        device->callback_(device->user_, reinterpret_cast<float*>(stream), frames);
    }

    SDL_AudioDeviceID device_ = 0;
    RenderCallback callback_ = nullptr;
    void* user_ = nullptr;
    int channels_ = 1;
};

}  // namespace

std::unique_ptr<AudioOutputDevice> makeSdlOutputDevice() { return std::make_unique<SdlOutputDevice>(); }

}  // namespace nimbral
