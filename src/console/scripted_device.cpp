/*
 * Feeds the program a fixed list of keys and remembers which frame was up at each read; once the
 * list is empty, waiting throws ScriptEnd instead of blocking.
 */
#include "console/scripted_device.h"

#include <utility>

namespace lector {

ScriptedDevice::ScriptedDevice(std::vector<KeyPress> keys, uint8_t videoMode)
    : keys_(keys.begin(), keys.end()), videoMode_(videoMode) {}

KeyPress ScriptedDevice::ReadKey() {
  if (keys_.empty()) throw ScriptEnd{};
  // After three frames this stores index 2; before the first frame it stores 0, since size() - 1
  // would wrap around.
  keyFrames_.push_back(frames_.empty() ? 0 : frames_.size() - 1);
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedDevice::WaitForKey() {
  if (keys_.empty()) throw ScriptEnd{};
}

void ScriptedDevice::ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) {
  RecordedScreen& shown = screens_.emplace_back(RecordedScreen{screen, {}, frames_.size()});
  for (const ScreenKey& key : keys) shown.keys.push_back({key.key, std::string(key.name)});
}

bool ScriptedDevice::KeyAvailable() {
  if (!keys_.empty()) {
    idleChecks_ = 0;
    return true;
  }
  // No key comes any more: a loop that only looks for one would never end.
  if (++idleChecks_ > kIdleChecks) throw ScriptEnd{};
  return false;
}

}  // namespace lector
