#include "reader/help_panel.h"

#include <array>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "screen/adapter.h"
#include "screen/draw.h"

namespace lector {
namespace {

using namespace lector::literals;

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
  const std::array<std::string, 16> lines = {
      Line(0, ""),
      Line(9, "FUNCIONES DE LAS TECLAS"),
      Line(9, std::string(23, '\xDF')),  // ▀ under the heading
      Line(2, "A: Esta ayuda."),
      Line(2, "P: Salta a la página que se indique."_cp),
      Line(2, "S: Va al sumario general del fanzine."),
      Line(2, "M: Marca la página actual."_cp),
      Line(2, "V: Salta a la página marcada."_cp),
      Line(2, "Enter: Pasa a la siguiente página."_cp),
      Line(2, "Inicio (Home): Va a la primera página."_cp),
      Line(2, "Fin (End): Va a la última página."_cp),
      Line(2, "Re Pag: Va a la página anterior."_cp),
      Line(2, "Av Pag: Va a la página siguiente."_cp),
      Line(2, "Esc: Sale al DOS."),
      Line(0, std::string(kLineWidth, '\xC4')),  // ─
      Line(4, "PULSE UNA TECLA PARA SALIR DE AYUDA"),
  };

  SetBarColours(console);
  int16_t row = 4;
  for (const std::string& line : lines) WriteAt(console, 18, row++, line, TextStyle::kBar);
  // The frame covers the first line and the first cell of the others.
  DrawBox(console, 18, 4, 59, 20, true);
  // Any key closes the panel; a key without a character leaves its scan code for the next
  // reader of keys.
  console.WaitForKey();
  console.ReadKeyCode();
}

}  // namespace lector
