// A console device for tests and tools: keys from a list, every presented frame kept, pauses and
// beeps recorded instead of performed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console_device.h"

namespace lector {

// Thrown when the program waits for a key and the list has none left (or asks whether one came
// many times over): a run that ends this way ended neither through the program's own ends nor
// by itself.
struct ScriptEnd {};

class ScriptedDevice : public ConsoleDevice {
 public:
  struct RecordedPause {
    uint16_t milliseconds;
    std::size_t afterFrame;  // the number of frames presented before it
  };
  struct RecordedBeep {
    std::size_t afterFrame;
  };
  struct RecordedKey {
    KeyPress key;
    std::string name;
    friend bool operator==(const RecordedKey&, const RecordedKey&) = default;
  };
  struct RecordedScreen {
    ScreenId screen;
    std::vector<RecordedKey> keys;
    std::size_t afterFrame;
  };

  ScriptedDevice() = default;
  explicit ScriptedDevice(std::vector<KeyPress> keys, uint8_t videoMode = kColourMode);

  void AddKeys(std::initializer_list<KeyPress> keys) { keys_.insert(keys_.end(), keys); }
  void SetVideoMode(uint8_t mode) { videoMode_ = mode; }

  void Present(const Frame& frame) override { frames_.push_back(frame); }
  KeyPress ReadKey() override;
  void WaitForKey() override;
  bool KeyAvailable() override;
  void Pause(uint16_t milliseconds) override { pauses_.push_back({milliseconds, frames_.size()}); }
  void Beep() override { beeps_.push_back({frames_.size()}); }
  uint8_t VideoMode() override { return videoMode_; }
  void ShowingScreen(ScreenId screen, std::span<const ScreenKey> keys) override;

  const std::vector<Frame>& Frames() const { return frames_; }
  const Frame& LastFrame() const { return frames_.back(); }
  const std::vector<RecordedPause>& Pauses() const { return pauses_; }
  const std::vector<RecordedBeep>& Beeps() const { return beeps_; }
  const std::vector<RecordedScreen>& Screens() const { return screens_; }
  std::size_t KeysLeft() const { return keys_.size(); }
  // The frame shown while the program waited for the n-th key (from 0).
  const Frame& FrameAtKey(std::size_t n) const { return frames_.at(keyFrames_.at(n)); }

 private:
  std::deque<KeyPress> keys_;
  uint8_t videoMode_ = kColourMode;
  std::vector<Frame> frames_;
  std::vector<std::size_t> keyFrames_;
  std::vector<RecordedPause> pauses_;
  std::vector<RecordedBeep> beeps_;
  std::vector<RecordedScreen> screens_;
  int idleChecks_ = 0;  // KeyAvailable answered false this many times in a row
  static constexpr int kIdleChecks = 50;
};

}  // namespace lector
