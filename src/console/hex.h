// Hexadecimal as every part writes it: two digits a byte for bytes, a width for numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lector {

enum class HexCase { kLower, kUpper };

// `digits` digits at least, more where the value needs them.
inline std::string HexNumber(uint32_t value, int digits, HexCase letters = HexCase::kLower) {
  const char* set = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (int k = 0; value != 0 || k < digits; ++k, value >>= 4)
    out.insert(out.begin(), set[value & 15]);
  return out;
}

// Each byte as two lower-case digits, each after `prefix` ("\\x").
inline std::string HexBytes(std::string_view bytes, std::string_view prefix = "") {
  std::string out;
  for (char byte : bytes) {
    out += prefix;
    out += HexNumber(static_cast<uint8_t>(byte), 2);
  }
  return out;
}

}  // namespace lector
