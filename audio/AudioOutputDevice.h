// The playback device a player renders into: one device per loaded sound. The real one
// sits on SDL; tests substitute a device whose buffers they pull by hand.
#pragma once

#include <functional>
#include <memory>

namespace nimbral {

// Fills `frames` interleaved 32-bit float frames; called on the device's own thread.
using RenderCallback = void (*)(void* user, float* interleaved, int frames);

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;
    // Opens the device for 32-bit float frames of `channels` channels at `sampleRate`.
    virtual bool open(int channels, int sampleRate, RenderCallback callback, void* user) = 0;
    // Starts or resumes the callbacks; false when the device refused.
    virtual bool start() = 0;
    // Halts the callbacks; when it returns, no callback is running.
    virtual void stop() = 0;
    virtual void close() = 0;
    // The device went away (unplugged, sound server gone) and calls back no more.
    virtual bool isLost() const = 0;
};

using AudioOutputDeviceFactory = std::function<std::unique_ptr<AudioOutputDevice>()>;

// The machine's default output through SDL; with no usable device SDL's dummy driver
// stands in, so a player still loads and runs its transport without sound hardware.
std::unique_ptr<AudioOutputDevice> makeSdlOutputDevice();

}  // namespace nimbral
