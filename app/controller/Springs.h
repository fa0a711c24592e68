// Spring animations of UI values: the damped step and the keyed set the 32 ms timer advances.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nimbral {

struct Spring {
  std::string key;
  float position = 0.0f;
  float target = 0.0f;
  float velocity = 0.0f;
  float period = 1.0f;
  float damping = 1.0f;
  std::function<void(float)> onUpdate;
  std::function<void()> onDone;
  bool settled = false;
};

// Advances one spring by dt seconds, calls onUpdate with the new position and onDone when it settles.
void stepSpring(Spring& spring, float dt);

class SpringSet {
 public:
  // Replaces a running spring of the same key. A change below 0.001 is applied at once and keeps no
  // spring; returns whether a spring now runs.
  bool start(const std::string& key, float from, float to, float period, float damping,
             std::function<void(float)> onUpdate, std::function<void()> onDone = {});
  // Steps every running spring in start order, then drops the settled ones.
  void tick(float dt);
  bool empty() const { return springs_.empty(); }
  bool running(const std::string& key) const;
  void clear() { springs_.clear(); }

 private:
  std::vector<Spring> springs_;
};

}  // namespace nimbral
