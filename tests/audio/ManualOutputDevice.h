// An output device for tests: nothing runs on its own; the test pulls each buffer, so the
// player's callback is driven on the test thread without any device timing.
#pragma once

#include <memory>
#include <vector>

#include "audio/AudioOutputDevice.h"

namespace nimbral::test {

struct ManualDeviceState {
    bool failOpen = false;
    bool failStart = false;
    bool lost = false;

    bool isOpen = false;
    bool started = false;
    int opens = 0;
    int startAttempts = 0;
    int channels = 0;
    int sampleRate = 0;
    RenderCallback callback = nullptr;
    void* user = nullptr;

    // Renders `frames` interleaved frames through the player, as the device thread would.
    std::vector<float> pull(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), -99.0f);
        if (isOpen && callback != nullptr) callback(user, out.data(), frames);
        return out;
    }
};

class ManualOutputDevice final : public AudioOutputDevice {
public:
    explicit ManualOutputDevice(std::shared_ptr<ManualDeviceState> state) : state_(std::move(state)) {}

    bool open(int channels, int sampleRate, RenderCallback callback, void* user) override {
        if (state_->failOpen) return false;
        state_->isOpen = true;
        state_->lost = false;
        ++state_->opens;
        state_->channels = channels;
        state_->sampleRate = sampleRate;
        state_->callback = callback;
        state_->user = user;
        return true;
    }
    bool start() override {
        ++state_->startAttempts;
        state_->started = !state_->failStart;
        return state_->started;
    }
    void stop() override { state_->started = false; }
    void close() override {
        state_->isOpen = false;
        state_->started = false;
        state_->callback = nullptr;
    }
    bool isLost() const override { return state_->lost; }

private:
    std::shared_ptr<ManualDeviceState> state_;
};

inline AudioOutputDeviceFactory manualDeviceFactory(const std::shared_ptr<ManualDeviceState>& state) {
    return [state] { return std::make_unique<ManualOutputDevice>(state); };
}

}  // namespace nimbral::test
