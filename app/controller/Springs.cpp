// Spring stepping: closed-form damped motion over a fixed step, with a velocity that never overshoots.
#include "app/controller/Springs.h"

#include <algorithm>
#include <cmath>

namespace nimbral {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kSettlePosition = 0.001f;
constexpr float kSettleVelocity = 0.01f;
}  // namespace

void stepSpring(Spring& s, float dt) {
  if (s.settled) return;
  const float d = s.position - s.target;
  const float u = s.velocity;
  const float w = kTwoPi / s.period;
  const float z = s.damping;
  if (z < 1.0f) {
    const float a = z * w;
    const float wd = w * std::sqrt(1.0f - z * z);
    const float e = std::exp(-a * dt);
    const float sn = std::sin(wd * dt);
    const float cs = std::cos(wd * dt);
    const float r = a * d + u;
    s.position = e * (r * sn / wd + d * cs) + s.target;
    // Not the derivative of the position: this form approaches from the starting side without passing.
    s.velocity = -e * ((wd * d - w * z * r / wd) * sn + r * cs);
  } else if (z == 1.0f) {
    const float e = std::exp(-w * dt);
    s.position = ((w * d + u) * dt + d) * e + s.target;
    s.velocity = ((1.0f - w * dt) * u - d * dt * w * w) * e;
  } else {
    const float g = std::sqrt(z * z - 1.0f);
    const float r1 = (g - z) * w;
    const float r2 = -(g + z) * w;
    const float c1 = (u - r2 * d) / (r1 - r2);
    const float c2 = d - c1;
    s.position = c2 * std::exp(r2 * dt) + s.target + c1 * std::exp(r1 * dt);
    s.velocity = c2 * r2 * std::exp(r2 * dt) + c1 * r1 * std::exp(r1 * dt);
  }
  bool justSettled = false;
  if (std::fabs(s.position - s.target) < kSettlePosition && std::fabs(s.velocity) < kSettleVelocity) {
    s.position = s.target;
    s.velocity = 0.0f;
    s.settled = true;
    justSettled = true;
  }
  if (s.onUpdate) s.onUpdate(s.position);
  if (justSettled && s.onDone) s.onDone();
}

bool SpringSet::start(const std::string& key, float from, float to, float period, float damping,
                      std::function<void(float)> onUpdate, std::function<void()> onDone) {
  std::erase_if(springs_, [&](const Spring& s) { return s.key == key; });
  if (std::fabs(from - to) < kSettlePosition) {
    if (onUpdate) onUpdate(to);
    if (onDone) onDone();
    return false;
  }
  Spring s;
  s.key = key;
  s.position = from;
  s.target = to;
  s.period = period;
  s.damping = damping;
  s.onUpdate = std::move(onUpdate);
  s.onDone = std::move(onDone);
  springs_.push_back(std::move(s));
  return true;
}

void SpringSet::tick(float dt) {
  // A callback may start or replace springs; step a copy of the list so the loop stays valid.
  std::vector<Spring> stepping = std::move(springs_);
  springs_.clear();
  for (Spring& s : stepping) stepSpring(s, dt);
  std::vector<Spring> kept;
  for (Spring& s : stepping) {
    if (!s.settled) kept.push_back(std::move(s));
  }
  // Springs started from inside a callback replace older ones of the same key.
  for (Spring& s : springs_) {
    std::erase_if(kept, [&](const Spring& k) { return k.key == s.key; });
    kept.push_back(std::move(s));
  }
  springs_ = std::move(kept);
}

bool SpringSet::running(const std::string& key) const {
  return std::any_of(springs_.begin(), springs_.end(), [&](const Spring& s) { return s.key == key; });
}

}  // namespace nimbral
