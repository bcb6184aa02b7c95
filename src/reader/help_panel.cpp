#include "reader/help_panel.h"

#include <string>
#include <string_view>
#include <vector>

#include "reader/reading_keys.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

constexpr std::size_t kLineWidth = 41;

// A line of the panel: its leading blanks, its text, and blanks up to the panel's width.
std::string Line(std::size_t leading, std::string_view text) {
  std::string line(leading, ' ');
  line += text;
  line.resize(kLineWidth, ' ');
  return line;
}

}  // namespace

void ShowHelp(Console& console) {
  console.ShowingScreen(ScreenId::kHelp, {});
  std::vector<std::string> lines = {
      Line(0, ""), Line(9, "FUNCIONES DE LAS TECLAS"),
      Line(9, std::string(23, '\xDF')),  // ▀ under the heading
  };
  for (const ReadingKey& key : ReadingKeys()) {
    if (!key.help.empty()) lines.push_back(Line(2, key.help));
  }
  lines.push_back(Line(0, std::string(kLineWidth, '\xC4')));  // ─
  lines.push_back(Line(4, "PULSE UNA TECLA PARA SALIR DE AYUDA"));

  SetBarColours(console);
  constexpr int16_t kTop = 4;
  int16_t row = kTop;
  for (const std::string& line : lines) WriteAt(console, 18, row++, line, TextStyle::kBar);
  // The frame covers the first line and the first cell of the others.
  DrawBox(console, 18, kTop, 59, row, true);
  // Any key closes the panel; a key without a character leaves its scan code for the next
  // reader of keys.
  console.WaitForKey();
  console.ReadKeyCode();
}

}  // namespace lector
