// Renders backdrops: the pure renderer, the style colour table and the coalescing worker.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/controller/AppController.h"
#include "app/controller/Background.h"
#include "core/ThreadSignalStack.h"
#include "generation/StyleCatalog.h"

namespace nimbral {

namespace {

// Paints the window's backdrop on the CPU: a vertical gradient with three soft glows, darkened
// towards the edges and finely dithered. renderBackground works from its request alone, so it can
// run on the calling thread for the first image and on a worker for later ones.
// requestBackgroundRender leaves the newest request in a single slot guarded by backgroundMutex,
// backgroundLoop takes it from there, and the finished image goes back through postToUi.
// backgroundSerial ties an image to its request, so that an overtaken one is dropped.
constexpr QRgb kDefaultColorA = 0x8B5CF6;
constexpr QRgb kDefaultColorB = 0x4FD1C5;

struct Stop {
  float pos;
  float r, g, b;
};

Stop stopOf(float pos, QRgb rgb) {
  return {pos, qRed(rgb) / 255.0f, qGreen(rgb) / 255.0f, qBlue(rgb) / 255.0f};
}

float fract(float a) { return a - std::floor(a); }

// Clamping comes before the cast because an out-of-range value would wrap: 256 would become 0.
// Halves round up, so 0.5 gives 127.5 and then 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::pair<QRgb, QRgb> backdropColorsForStyle(int styleIndex) {
  const auto& styles = styleCatalog();
  // The index is checked before it is used, so a negative or too large one gets the default pair.
  // A style whose id is missing from the table gets the fallback pair at the end instead.
  if (styleIndex < 0 || styleIndex >= static_cast<int>(styles.size()) || styles[styleIndex].id.empty()) {
    return {kDefaultColorA, kDefaultColorB};
  }
  static const std::map<std::string, std::pair<QRgb, QRgb>> table = {
      {"random", {0x38B2AC, 0x4FD1C5}},      {"lumineux", {0x4FD1C5, 0x805AD5}},  {"sombre", {0x171923, 0x2D3748}},
      {"chaud", {0xC05621, 0x9B2C2C}},       {"spatial", {0x2D3748, 0x6B46C1}},   {"vintage", {0x975A16, 0x553C9A}},
      {"choral", {0x5A67D8, 0x6B46C1}},      {"minimal", {0x4A5568, 0x2D3748}},   {"aquatique", {0x2B6CB0, 0x38B2AC}},
      {"spectral", {0x805AD5, 0xD53F8C}},    {"evolutif", {0x276749, 0x2B6CB0}},  {"resonant", {0xC53030, 0x6B46C1}},
      {"retro", {0xD53F8C, 0x805AD5}},       {"brumeux", {0x4A5568, 0x1A202C}},   {"pulsant", {0xC53030, 0x9B2C2C}},
      {"alien", {0x276749, 0x38A169}},       {"nuage", {0x4A5568, 0x38B2AC}},     {"organique", {0x2F855A, 0x38B2AC}},
      {"drone_profond", {0x1A202C, 0x553C9A}}, {"cristallin", {0x57828C, 0x805AD5}}, {"chimera", {0x38A169, 0x805AD5}},
      {"sacred", {0xB7791F, 0x742A2A}},
  };
  const auto found = table.find(styles[styleIndex].id);
  return found == table.end() ? std::pair<QRgb, QRgb>{0x38B2AC, 0x4FD1C5} : found->second;
}

BackgroundImage renderBackground(const BackgroundRequest& request) {
  // A zero or negative size becomes one pixel, which keeps 1 / H finite and the buffer size
  // positive.
  const int width = std::max(request.width, 1);
  const int height = std::max(request.height, 1);
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  const float s = request.scale;
  const float m = std::min(W, H);
  const float mx = std::max(W, H);
  const float ar = qRed(request.colorA) / 255.0f, ag = qGreen(request.colorA) / 255.0f,
              ab = qBlue(request.colorA) / 255.0f;
  const float br = qRed(request.colorB) / 255.0f, bg = qGreen(request.colorB) / 255.0f,
              bb = qBlue(request.colorB) / 255.0f;
  const float g3r = 0.14509805f, g3g = 0.03137255f, g3b = 0.15294118f;

  // The fixed offsets are multiplied by the scale because the image is measured in device pixels.
  // The floors of 1 keep the divisors used per pixel from shrinking below a pixel on tiny images.
  const float c1x = 0.25f * W, c1y = 30.0f * s + 0.18f * H, r1 = std::max(0.35f * m, 1.0f);
  const float c2x = 35.0f * s + 0.72f * W, c2y = 0.78f * H, r2 = std::max(0.4f * m, 1.0f);
  const float c3x = 0.5f * W, c3y = 15.0f * s + 0.45f * H, r3 = std::max(0.28f * m, 1.0f);
  const float vx = 0.5f * W, vy = 0.5f * H, vInner = 0.3f * m, vWidth = std::max(0.7f * mx - 0.3f * m, 1.0f);

  const Stop stops[6] = {stopOf(0.0f, 0x150113), stopOf(0.25f, 0x18051B), stopOf(0.5f, 0x16071D),
                         stopOf(0.7f, 0x141425), stopOf(0.9f, 0x0A2C32), stopOf(1.0f, 0x0F343A)};

  BackgroundImage image;
  image.width = width;
  image.height = height;
  // The cast comes first so that the whole product is computed in std::size_t rather than int.
  image.rgba = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* out = image.rgba->data();
  const float invH = 1.0f / H;
  for (int y = 0; y < height; ++y) {
    const float t = static_cast<float>(y) * invH;
    // j ends at 4 at most, so stops[j + 1] stays inside the six stops. For t = 0.6 the search ends
    // at j = 2 and f = (0.6 - 0.5) / 0.2 = 0.5, halfway between the third and fourth colours.
    int j = 0;
    while (j < 4 && stops[j + 1].pos < t) ++j;
    const float f = std::clamp((t - stops[j].pos) / (stops[j + 1].pos - stops[j].pos), 0.0f, 1.0f);
    const float rowR = stops[j].r + (stops[j + 1].r - stops[j].r) * f;
    const float rowG = stops[j].g + (stops[j + 1].g - stops[j].g) * f;
    const float rowB = stops[j].b + (stops[j + 1].b - stops[j].b) * f;
    const float fy = static_cast<float>(y);
    for (int x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x);
      const float q1 = std::hypot(fx - c1x, fy - c1y) / r1;
      // The two slopes meet at q1 = 0.5, where both give 0.035, so no ring shows. The strength
      // falls from 0.12 at the centre to 0 at the radius; h2 is built the same way and meets at
      // 0.03.
      const float h1 = q1 >= 1.0f ? 0.0f : (q1 >= 0.5f ? 0.07f - 0.07f * q1 : 0.12f - 0.17f * q1);
      const float q2 = std::hypot(fx - c2x, fy - c2y) / r2;
      const float h2 = q2 >= 1.0f ? 0.0f : (q2 >= 0.5f ? 0.06f - 0.06f * q2 : 0.09f - 0.12f * q2);
      const float q3 = std::hypot(fx - c3x, fy - c3y) / r3;
      const float h3 = q3 < 1.0f ? (1.0f - q3) * 0.05f : 0.0f;
      const float v = std::clamp((std::hypot(fx - vx, fy - vy) - vInner) / vWidth, 0.0f, 1.0f);
      // A smooth darkening that is flat at both ends: v = 0 leaves the colour alone and v = 1
      // multiplies it by 0.62.
      const float g = 1.0f - (1.14f - 0.76f * v) * v * v;
      // Position-based noise of at most half an 8-bit step either way, which breaks up banding in
      // the dark gradient. It depends on x and y only, so equal requests give equal pixels.
      const float n = (fract(52.982918f * std::fmod(0.06711056f * fx + 0.00583715f * fy, 1.0f)) - 0.5f) / 255.0f;
      auto channel = [&](float row, float a, float b, float glow3) {
        const float k1 = row + (a - row) * h1;
        const float k2 = k1 + (b - k1) * h2;
        const float k3 = q3 < 1.0f ? k2 + (glow3 - k2) * h3 : k2;
        return toByte(k3 * g + n);
      };
      *out++ = channel(rowR, ar, br, g3r);
      *out++ = channel(rowG, ag, bg, g3g);
      *out++ = channel(rowB, ab, bb, g3b);
      *out++ = 255;
    }
  }
  return image;
}

namespace {
QImage toQImage(const BackgroundImage& image) {
  // The image keeps the shared pixel buffer alive for as long as it is shown.
  auto* keep = new std::shared_ptr<std::vector<std::uint8_t>>(image.rgba);
  // QImage uses these bytes without copying them. The cleanup function runs when the last QImage
  // sharing them is gone and gives up the reference held by keep.
  return QImage(
      image.rgba->data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888,
      [](void* info) { delete static_cast<std::shared_ptr<std::vector<std::uint8_t>>*>(info); }, keep);
}
}  // namespace

// The size is in device pixels: a 1000-wide window at ratio 1.5 asks for 1500. Without a window,
// or while a side is still 0, the 1400 by 900 fallbacks apply.
BackgroundRequest AppController::currentBackgroundRequest(QRgb colorA, QRgb colorB) const {
  BackgroundRequest request{0, 0, 1.0f, colorA, colorB};
  if (window) {
    const qreal ratio = window->devicePixelRatio();
    request.width = static_cast<int>(window->width() * ratio);
    request.height = static_cast<int>(window->height() * ratio);
    request.scale = static_cast<float>(ratio);
  }
  if (request.width == 0) request.width = 1400;
  if (request.height == 0) request.height = 900;
  return request;
}

void AppController::renderFirstBackground() {
  lastBackground = currentBackgroundRequest(kDefaultColorA, kDefaultColorB);
  root->setBackgroundImage(toQImage(renderBackground(lastBackground)));
}

void AppController::requestBackgroundRender() {
  const auto [colorA, colorB] = backdropColorsForStyle(styleIndex);
  const BackgroundRequest request = currentBackgroundRequest(colorA, colorB);
  // lastBackground is the last request made, not the last image shown, so repeating a request that
  // is still rendering starts nothing.
  if (request == lastBackground) return;
  lastBackground = request;
  if (!backgroundThread.joinable()) backgroundThread = threadWithSignalStack([this, token = WeakAliveToken(aliveToken)] { backgroundLoop(token); });
  {
    std::lock_guard lock(backgroundMutex);
    ++backgroundSerial;
    // Overwrites a request the worker has not yet taken, so a burst of changes during one render
    // costs only one more.
    pendingBackground = request;
    backgroundPending = true;
  }
  backgroundWake.notify_one();
}

void AppController::backgroundLoop(const WeakAliveToken& token) {
  for (;;) {
    BackgroundRequest job;
    std::int64_t serial = 0;
    {
      std::unique_lock lock(backgroundMutex);
      backgroundWake.wait(lock, [this] { return backgroundStop || backgroundPending; });
      // Stop is tested before the pending job, so a request still waiting at shutdown is not
      // rendered.
      if (backgroundStop) return;
      job = pendingBackground;
      backgroundPending = false;
      // Read under the same lock as the job, so that the number belongs to exactly this request.
      // Rendering then runs unlocked and new requests need not wait for it.
      serial = backgroundSerial.load();
    }
    BackgroundImage image = renderBackground(job);
    postToUi(token, [this, image = std::move(image), serial] {
      // A newer request is on its way: its image replaces this one.
      if (backgroundSerial.load() != serial) return;
      root->setBackgroundImage(toQImage(image));
    });
  }
}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. Raising the serial discards an image already posted but not yet shown. The
// join waits for a render in progress, and is skipped if no worker was started.
void AppController::stopBackgroundWorker() {
  {
    std::lock_guard lock(backgroundMutex);
    backgroundStop = true;
    ++backgroundSerial;
  }
  backgroundWake.notify_all();
  if (backgroundThread.joinable()) backgroundThread.join();
}

}  // namespace nimbral
