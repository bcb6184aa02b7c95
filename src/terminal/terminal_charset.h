// The terminal's charset: what the painter writes for each cell in it, and how it is found (the
// user's word, the terminal's answer to a probe, the locale). Whatever the charset, a cell goes
// out as what the terminal shows in one column, so that no move lands in the wrong cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_moves.h"
#include "terminal/terminal_profile.h"

namespace lector {

using GlyphTable = std::array<Utf8Glyph, 256>;

// Each CP437 byte's bytes in the profile's charset: UTF-8; else the codeset's byte for its
// character; else, for a frame or a shade with line drawing, SO, DEC's letter, SI; else an
// ASCII stand-in: + - | for frames, # for blocks and shades, the bare letter for an accented
// one, a look-alike for other signs.
const GlyphTable& GlyphsOf(const TerminalProfile& profile);

// The charset a codeset's name or LECTOR_CHARSET names, case, '-' and '_' aside: UTF-8,
// ISO-8859-1, ISO-8859-15, CP437, CP850, ASCII (and their common other names).
std::optional<Charset> CharsetNamed(std::string_view name);
// LECTOR_CHARSET's spelling of it.
std::string_view CharsetName(Charset charset);

// The user's LECTOR_CHARSET where it names one; else the locale's codeset, which only stands
// where the terminal does not answer the probe. Any codeset not known here is taken as ASCII.
// The codeset is the locale name's (es_ES.ISO-8859-1) where it has one, else what the C library
// loaded, as a static binary may load no locale.
struct CharsetChoice {
  Charset charset;
  bool ask;
  bool operator==(const CharsetChoice&) const = default;
};
// The locale is loaded (loadCodeset) only where its name says nothing of the codeset: loading
// one costs a lookup in the system's locales, which the C locale, ASCII by definition, needs not.
CharsetChoice ChooseCharset(const TerminalProfile::Lookup& environment,
                            const std::function<std::string()>& loadCodeset);
// nl_langinfo's codeset of the environment's LC_CTYPE, the program's own locale untouched.
std::string LoadedCodeset();

// The probe: a two-byte UTF-8 character at the start of a row, then a cursor report (u7). A
// terminal in UTF-8 moves one column, one in a single-byte codeset two. Row 2, as a report
// from row 1 reads as a modified F3.
inline constexpr std::string_view kCharsetProbe = "\x1b[2H\xc3\xa9\x1b[6n";
inline constexpr int kProbeRow = 2;
// How long the probe waits for the report; a later one is dropped as no key.
inline constexpr int64_t kProbeWaitMs = 100;

// The probe's report (CSI 2 ; column R) within bytes the terminal sent: where, and the column.
struct CursorReport {
  std::size_t begin;
  std::size_t end;
  int column;
};
std::optional<CursorReport> FindCursorReport(std::string_view bytes);
// Moved one column: UTF-8, whatever the locale says. Moved otherwise: the locale's codeset where
// it is a single-byte one, else ASCII. No report: the locale's.
Charset AnsweredCharset(std::optional<int> columnsMoved, Charset locale);
// The profile in that charset. A glyph shifted into line drawing is no glyph CSI n b repeats,
// so only one-byte glyphs repeat there; and tmux, which repeats only ASCII, none.
TerminalProfile WithCharset(TerminalProfile profile, Charset charset);
// Whether the painter shifts into line drawing, for which G1 is first set to DEC's.
bool ShiftsLineDrawing(const TerminalProfile& profile);
inline constexpr std::string_view kLineDrawingIntoG1 = "\x1b)0";

}  // namespace lector
