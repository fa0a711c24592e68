// An output device for controller tests that, like a sound card, pulls buffers on its own thread, so
// players run their commands and fades without SDL (whose stand-in driver opens one device at a time).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioOutputDevice.h"

namespace nimbral::test {

class PullingOutputDevice final : public AudioOutputDevice {
 public:
  ~PullingOutputDevice() override { close(); }

  bool open(int channels, int sampleRate, RenderCallback callback, void* user) override {
    channels_ = channels;
    frames_ = sampleRate / 100;
    callback_ = callback;
    user_ = user;
    return true;
  }
  bool start() override {
    if (thread_.joinable()) return true;
    running_ = true;
    thread_ = std::thread([this] {
      std::vector<float> buffer(static_cast<std::size_t>(frames_) * static_cast<std::size_t>(channels_));
      while (running_) {
        callback_(user_, buffer.data(), frames_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    return true;
  }
  void stop() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  void close() override { stop(); }
  bool isLost() const override { return false; }

 private:
  int channels_ = 0;
  int frames_ = 0;
  RenderCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

inline AudioOutputDeviceFactory pullingDevices() {
  return [] { return std::make_unique<PullingOutputDevice>(); };
}

}  // namespace nimbral::test
