// The sixteen colours of the PC text screen as its VGA hardware shows them (brown is not dark
// yellow).
#pragma once

#include <array>
#include <cstdint>

namespace lector {

// 0xRRGGBB by colour number.
inline constexpr std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colour number to ANSI colour number: the PC counts blue, green, red; ANSI red, green, blue.
inline constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace lector
