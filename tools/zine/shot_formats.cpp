/*
 * Encodes a screen into the bytes of a file, entirely in memory and with no state kept between
 * calls. The PNG path takes an image already drawn and enlarges it, while the other three walk the
 * cells of a frame, row by row and counting from 1, and differ in character set, colours and line
 * ends. The two coloured forms remember the look last written and emit a new escape sequence only
 * where it changes. ANSI art closes with a SAUCE record, built last because it states the length
 * of the art before it.
 */
#include "shot_formats.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "console/cp437.h"
#include "console/vga_palette.h"

namespace lector::zine {
namespace {

/* ===== PNG ===== */

std::vector<uint8_t> ScaledRgb(const render::Image& image, int scale) {
  // Widened before multiplying, so that the sizes below are computed in size_t and not in int.
  const std::size_t width = static_cast<std::size_t>(image.width) * scale;
  std::vector<uint8_t> rgb(width * image.height * scale * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < image.height * scale; ++y) {
    // Dividing by the scale repeats rows and, below, columns: at scale 3, output rows 0 to 2 all
    // read source row 0. Source pixels take four bytes and output pixels three, as alpha is
    // dropped.
    const uint8_t* row = &image.rgba[static_cast<std::size_t>(y / scale) * image.width * 4];
    for (std::size_t x = 0; x < width; ++x) {
      const uint8_t* pixel = row + (x / scale) * 4;
      *out++ = pixel[0];
      *out++ = pixel[1];
      *out++ = pixel[2];
    }
  }
  return rgb;
}

/* ===== ANSI art ===== */

constexpr char kEsc = 0x1B;
// ArtByte keeps this byte out of the screen's characters, so its first appearance in the file is
// the end of the art.
constexpr char kEndOfFile = 0x1A;

// Bytes that ANSI art viewers take as controls, never as glyphs: each goes into the file as
// the code page 437 glyph that looks most like it.
uint8_t ArtByte(uint8_t character) {
  switch (character) {
    case 0x00:
      return ' ';
    case 0x07:
      return 0xF9;  // • as ∙
    case 0x08:
      return 0xFE;  // ◘ as ■
    case 0x09:
      return 'o';  // ○
    case 0x0A:
      return 0xFE;  // ◙ as ■
    case 0x0D:
      return 0x0E;  // ♪ as ♫
    case 0x1A:
      return 0xAF;  // → as »
    case 0x1B:
      return 0xAE;  // ← as «
    default:
      return character;
  }
}

// Every attribute change sets the whole pen from a reset, as art viewers expect.
std::string ArtSgr(const render::CellLook& look) {
  // Starting from a reset means bold, blink and underline need no codes to turn them off; leaving
  // them out is enough. Bit 0x08 of the foreground becomes bold, and the low three bits pick the
  // colour: for 0x0C, ";1" and then 30 plus the table's entry 4.
  std::string sgr = "\x1b[0";
  if (look.foreground & 0x08) sgr += ";1";
  if (look.blink) sgr += ";5";
  if (look.underline) sgr += ";4";
  sgr += ";" + std::to_string(30 + kAnsiColour[look.foreground & 0x07]);
  sgr += ";" + std::to_string(40 + kAnsiColour[look.background & 0x07]) + "m";
  return sgr;
}

// The lowest byte goes first: 2000 in four bytes is D0 07 00 00.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Adds exactly `width` bytes whatever the text's length. The cut comes first, so the subtraction
// cannot wrap below zero; a 5-byte title in a 35-byte field gets 30 pads.
void AppendField(std::string& out, std::string_view text, std::size_t width, char pad) {
  const std::string_view cut = text.substr(0, std::min(text.size(), width));
  out += cut;
  out.append(width - cut.size(), pad);
}

constexpr uint8_t kSauceCharacterData = 1;
constexpr uint8_t kSauceAnsiFile = 1;
// Letter spacing: 9 dots a cell, as the VGA shows text.
constexpr uint8_t kSauceNineDotFlags = 0x04;
constexpr std::string_view kSauceFont = "IBM VGA";

// The fields add up to the 128 bytes of a SAUCE record, which readers look for at the very end of
// the file. A field of another width, or anything appended after the record, would stop them from
// finding or reading it.
std::string SauceRecord(const SauceInfo& info, uint32_t fileSize) {
  std::string record = "SAUCE00";
  AppendField(record, info.title, 35, ' ');
  AppendField(record, "", 20, ' ');  // author
  AppendField(record, "", 20, ' ');  // group
  AppendField(record, info.date, 8, ' ');
  AppendLittleEndian(record, fileSize, 4);
  record += static_cast<char>(kSauceCharacterData);
  record += static_cast<char>(kSauceAnsiFile);
  AppendLittleEndian(record, kScreenColumns, 2);
  AppendLittleEndian(record, kScreenRows, 2);
  AppendLittleEndian(record, 0, 4);  // TInfo3, TInfo4
  record += '\0';                    // no comment block
  record += static_cast<char>(kSauceNineDotFlags);
  // Padded with zeros where the text fields above take blanks: 7 bytes of name, then 15 zeros.
  AppendField(record, kSauceFont, 22, '\0');
  return record;
}

}  // namespace

// Names are compared whole, since "ans" and "ansi" are different formats. An empty name gives
// nullopt, which is how RunShot notices an output without an extension. The lambda takes unsigned
// char because tolower is undefined for negative values.
std::optional<ShotFormat> FormatNamed(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "png") return ShotFormat::kPng;
  if (lower == "ans") return ShotFormat::kAnsi;
  if (lower == "ansi") return ShotFormat::kTerminal;
  if (lower == "txt") return ShotFormat::kText;
  return std::nullopt;
}

std::string PngBytes(const render::Image& image, int scale) {
  const std::vector<uint8_t> rgb = ScaledRgb(image, scale);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width * scale);
  png.height = static_cast<png_uint_32>(image.height * scale);
  png.format = PNG_FORMAT_RGB;
  // A text screen compresses well however it is filtered; the fast path is four times quicker.
  png.flags = PNG_IMAGE_FLAG_FAST;
  // Rows lie end to end with no padding, matching what ScaledRgb fills: three bytes a pixel.
  const auto stride = static_cast<png_int_32>(png.width * 3);
  // Room for the largest PNG the image can make, so that it is encoded once.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string bytes;
  bytes.resize(size);
  // `size` goes in as the room available and comes back as the bytes written, so the second resize
  // cuts off the unused tail.
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), stride, nullptr)) {
    throw std::runtime_error(std::string("PNG: ") + png.message);
  }
  bytes.resize(size);
  return bytes;
}

// An odd last column or row is dropped: 5 pixels wide become 2, made from columns 0 to 3. That
// also keeps every read inside the source image.
render::Image HalvedImage(const render::Image& image) {
  render::Image half{.width = image.width / 2, .height = image.height / 2, .rgba = {}};
  half.rgba.resize(static_cast<std::size_t>(half.width) * half.height * 4);
  const auto at = [&image](int x, int y, int channel) {
    return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + channel];
  };
  uint8_t* out = half.rgba.data();
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      for (int channel = 0; channel < 4; ++channel) {
        // Adding 2 before dividing by 4 rounds to nearest: 1, 1, 0 and 0 give 1, not 0. Four
        // values of 255 give 1022 / 4 = 255, so the result fits a byte.
        const int sum = at(2 * x, 2 * y, channel) + at(2 * x + 1, 2 * y, channel) +
                        at(2 * x, 2 * y + 1, channel) + at(2 * x + 1, 2 * y + 1, channel);
        *out++ = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return half;
}

std::string AnsiArt(const Frame& frame, bool monochrome, const SauceInfo& sauce) {
  std::string art;
  std::optional<render::CellLook> pen;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = frame.At(column, row);
      const render::CellLook look = render::LookOf(cell.attribute, monochrome);
      // The pen starts empty and differs from any look, so the first cell always sets its colours.
      // It carries over from row to row, as nothing resets it between them.
      if (pen != look) art += ArtSgr(look);
      pen = look;
      art += static_cast<char>(ArtByte(cell.character));
    }
    // No line break: every row is full, and viewers and an 80-column terminal wrap there by
    // themselves; a break would add a blank row, or scroll the top row away after the last.
  }
  art += kEsc;
  art += "[0m";
  // Measured here, after the closing reset but before the end-of-file byte, so that the record's
  // size covers the art alone.
  const auto size = static_cast<uint32_t>(art.size());
  art += kEndOfFile;
  art += SauceRecord(sauce, size);
  return art;
}

std::string TerminalArt(const Frame& frame, bool monochrome) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    // Forgotten at each row, because the row before ended in a reset: a row starting in the same
    // colours must still set them again.
    std::optional<render::CellLook> pen;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = frame.At(column, row);
      const render::CellLook look = render::LookOf(cell.attribute, monochrome);
      if (pen != look) {
        text += "\x1b[0";
        if (look.blink) text += ";5";
        if (look.underline) text += ";4";
        const int foreground = kAnsiColour[look.foreground & 0x07];
        // Brightness is a colour code of its own here, 90 and up, where ArtSgr uses bold.
        text += ";" + std::to_string((look.foreground & 0x08 ? 90 : 30) + foreground);
        text += ";" + std::to_string(40 + kAnsiColour[look.background & 0x07]) + "m";
      }
      pen = look;
      AppendUtf8(text, kCp437Glyphs[cell.character]);
    }
    // Resetting before the line feed keeps a row's background from spilling into the next line or
    // the shell's prompt.
    text += "\x1b[0m\n";
  }
  return text;
}

// Attributes are not looked at, so text whose colour matches its background appears too. Blanks at
// a row's end are kept.
std::string FrameText(const Frame& frame) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      AppendUtf8(text, kCp437Glyphs[frame.At(column, row).character]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace lector::zine
