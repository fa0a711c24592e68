// A player for one sound held as separate 32-bit float channels, decoded from a file or
// borrowed from the caller, on its own output device: click-free play, pause, stop,
// seek and loop, a volume and gliding low and high cuts. Callers poll its state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOutputDevice.h"
#include "engine/RenderEngine.h"

namespace nimbral {

class AudioPlayback {
public:
    AudioPlayback();
    // Opens its devices through `deviceFactory` instead of SDL.
    explicit AudioPlayback(AudioOutputDeviceFactory deviceFactory);
    ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    // Where the next load opens its device; the one playing now keeps its own.
    void setDeviceFactory(AudioOutputDeviceFactory deviceFactory);

    // Each load starts from unloaded and leaves the player Idle at frame 0 with looping
    // off, or unloaded when it fails.
    bool loadFile(const std::string& utf8Path);
    // Plays audio the caller keeps alive until this player unloads or loads again.
    bool loadBuffers(std::vector<const float*> channels, std::int64_t frames, int channelCount, int sampleRate);
    // Plays the engine's rendered output in place; unload before the engine frees it.
    bool loadFromEngineOutput(NimbralEngine* engine);
    void unload();

    bool play();
    void resume();
    void pause();
    void stop();
    void seek(float fraction);
    void setLoop(bool loop);
    void setVolume(float volume);
    void setFilters(double lowCutHz, double highCutHz);

    bool isLoaded() const;
    bool isPlaying() const;
    bool isPaused() const;
    float positionSeconds() const;
    float durationSeconds() const;
    float progress() const;

private:
    struct Impl;
    static void dataCallback(void* user, float* interleaved, int frames);
    bool openDevice();
    std::unique_ptr<Impl> impl_;
};

}  // namespace nimbral
