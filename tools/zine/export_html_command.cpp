#include "export_html_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "cli_text.h"
#include "console/cp437.h"
#include "console/hex.h"
#include "console/vga_palette.h"
#include "files/shown_name.h"
#include "html_text.h"
#include "render/renderer.h"
#include "shot_run.h"
#include "site_folder.h"

namespace lector::zine {
namespace {

namespace fs = std::filesystem;

// The VGA font with nine-dot cells, from the fonts-pc package, and its licence.
constexpr const char* kFontPath = LECTOR_WEB_FONT;
constexpr const char* kFontLicencePath = LECTOR_WEB_FONT_LICENCE;
constexpr std::string_view kFontFile = "Px_IBM_VGA9.ttf";
constexpr std::string_view kFontLicenceFile = "Px_IBM_VGA9-LICENCIA.txt";
constexpr std::string_view kStyleFile = "zine.css";
constexpr std::string_view kKeysFile = "teclas.js";
constexpr std::string_view kIndexFile = "index.html";
// The text contents, which the pages link to: index.html too where no browser reader is the
// site's page, so that a reader of the text pages always gets back to them.
constexpr std::string_view kContents = "sumario.html";

std::string Escaped(std::string_view cp437) {
  std::string out;
  AppendEscaped(out, Cp437ToUtf8(cp437));
  return out;
}

std::string Hex(uint32_t rgb) {
  return "#" + HexNumber(rgb, 6, HexCase::kUpper);
}

std::string SpanClasses(const render::CellLook& look) {
  std::string classes =
      "f" + std::to_string(look.foreground) + " b" + std::to_string(look.background);
  if (look.blink) classes += " k";
  return classes;
}

// WCAG's relative luminance of an sRGB colour, and the contrast of two.
double Luminance(uint32_t rgb) {
  const auto channel = [](uint32_t value) {
    const double c = static_cast<double>(value & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

double Contrast(uint32_t one, uint32_t other) {
  // minmax of temporaries would hand back references to them, gone by the next line.
  const double a = Luminance(one), b = Luminance(other);
  const double dark = std::min(a, b), light = std::max(a, b);
  return (light + 0.05) / (dark + 0.05);
}

uint32_t Mixed(uint32_t from, uint32_t to, double share) {
  uint32_t rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    rgb |= static_cast<uint32_t>(std::lround(a + (b - a) * share)) << shift;
  }
  return rgb;
}

// Text on a static page reads at 4.5:1: where a pair of the palette falls short, the foreground
// nearest its own that does, mixed toward white or black (whichever gets there); the same colour
// on itself is hidden on purpose and stays.
std::string LegibleColours() {
  constexpr double kLegible = 4.5;
  std::string css = "/* Colour pairs that would not read, their text lightened or darkened. */\n";
  for (int back = 0; back < 8; ++back) {
    for (int fore = 0; fore < 16; ++fore) {
      const uint32_t fg = kVgaPalette[fore], bg = kVgaPalette[back];
      if (fg == bg || Contrast(fg, bg) >= kLegible) continue;
      const uint32_t toward = Luminance(bg) < 0.18 ? 0xFFFFFF : 0x000000;
      double share = 0;
      while (share < 1 && Contrast(Mixed(fg, toward, share), bg) < kLegible) share += 0.01;
      css += ".f" + std::to_string(fore) + ".b" + std::to_string(back) +
             " { color: " + Hex(Mixed(fg, toward, share)) + "; }\n";
    }
  }
  return css;
}

std::string StyleSheet() {
  std::string css =
      "/* The screen as a VGA text mode shows it: cells of 9 x 16 pixels, 720 x 400 in all. */\n"
      "@font-face {\n  font-family: \"IBM VGA 9x16\";\n  src: url(\"" +
      std::string(kFontFile) +
      "\") format(\"truetype\");\n}\n"
      "html, body { margin: 0; padding: 0; background: #000000; color: #AAAAAA; }\n"
      "body, .screen {\n  font: 16px/16px \"IBM VGA 9x16\", monospace;\n"
      "  font-kerning: none;\n  font-variant-ligatures: none;\n}\n"
      ".screen {\n  display: block;\n  margin: 0;\n  width: 720px;\n  height: 400px;\n"
      "  overflow: hidden;\n  white-space: pre;\n}\n"
      "/* Blinking text, at the VGA's pace: its foreground shows and hides. */\n"
      ".k { animation: blink 0.46s step-end infinite; }\n"
      "@keyframes blink { 50% { color: transparent; } }\n"
      "@media (prefers-reduced-motion: reduce) { .k { animation: none; } }\n"
      "/* The screen in the middle of the window, and scrolled across where it is narrower. */\n"
      "main, nav { width: 720px; margin: 0 auto; }\n"
      "body { overflow-x: auto; }\n"
      "nav { padding: 16px 0; display: flex; justify-content: space-between; }\n"
      "nav a, .contents a { color: #55FFFF; }\n"
      ".contents { width: 720px; padding: 16px 0; background: #0000AA; color: #FFFFFF; }\n"
      ".contents h1, .contents h2 { font: inherit; margin: 0 0 16px; text-align: center; }\n"
      ".contents h1 { background: #AAAAAA; color: #000000; }\n"
      ".contents ol { list-style: none; margin: 0; padding: 0 36px; }\n"
      ".contents li { margin: 0 0 16px; }\n"
      ".contents .page { color: #FFFF55; }\n"
      ".contents .description { color: #55FF55; }\n"
      "/* Out of sight, for the page's outline. */\n"
      ".title { position: absolute; width: 1px; height: 1px; overflow: hidden; "
      "clip-path: inset(50%); }\n";
  for (int colour = 0; colour < 16; ++colour) {
    css += ".f" + std::to_string(colour) + " { color: " + Hex(kVgaPalette[colour]) + "; }\n";
  }
  for (int colour = 0; colour < 8; ++colour) {
    css += ".b" + std::to_string(colour) + " { background: " + Hex(kVgaPalette[colour]) + "; }\n";
  }
  return css + LegibleColours();
}

std::string PageTitle(const IssueCopy& issue, int page) {
  return Escaped(issue.IssueName()) + " · Página " + std::to_string(page);
}

std::string DocumentStart(const std::string& title, const std::string& bodyAttributes) {
  return "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n" +
         std::string(kPolicyMeta) +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(kStyleFile) +
         "\">\n</head>\n<body" + bodyAttributes + ">\n";
}

// kKeysFile: with script, the reader's keys. Page Down and Page Up turn the page, Home and End
// go to the first and last, S to the contents; the places are the page's body's data-*.
constexpr std::string_view kKeysScript = R"(document.addEventListener("keydown", (event) => {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const places = document.body.dataset;
  const place = { PageDown: places.next, PageUp: places.prev, Home: places.first,
                  End: places.last, s: places.contents, S: places.contents }[event.key];
  if (place) {
    event.preventDefault();
    location.href = place;
  }
});
)";

// Row 25 of a static page names only the keys that work there, the ones kKeysScript binds, in
// the reader's look: "key:label" items three blanks apart, in the colours of the reader's key
// line, centred on the bar; the bookmark's place at column 78 stays blank, since a static page
// keeps no bookmark.
Frame StaticScreen(Frame frame, int page, int last) {
  using namespace lector::literals;
  std::string line;
  const auto item = [&](std::string_view text) {
    if (!line.empty()) line += "   ";
    line += text;
  };
  if (page < last) item("Av pag:Página siguiente"_cp);
  // Before the first page comes the contents, as in the reader.
  item(page > 1 ? std::string_view("Re pag:Página anterior"_cp) : "Re pag:Sumario");
  item("S:Sumario");
  constexpr int kKeyLineColumn = 6;  // where the reader writes its key line
  const uint8_t colours = frame.At(kKeyLineColumn, kScreenRows).attribute;
  const int start = 40 - static_cast<int>(line.size()) / 2;
  for (int column = 1; column <= kScreenColumns; ++column) {
    Cell& cell = frame.cells[(kScreenRows - 1) * kScreenColumns + (column - 1)];
    const int at = column - start;
    if (at >= 0 && at < static_cast<int>(line.size())) {
      cell = {static_cast<uint8_t>(line[static_cast<std::size_t>(at)]), colours};
    } else {
      cell.character = ' ';
    }
  }
  return frame;
}

std::string PageHtml(const IssueCopy& issue, int page, const Frame& frame) {
  const int last = issue.PageCount();
  // Before the first page comes the contents, as Page Up shows it in the reader.
  const std::string previous = page > 1 ? PageFileName(page - 1) : std::string(kContents);
  std::string attributes = " data-prev=\"" + previous + "\"";
  if (page < last) attributes += " data-next=\"" + PageFileName(page + 1) + "\"";
  attributes += " data-first=\"" + PageFileName(1) + "\" data-last=\"" + PageFileName(last) +
                "\" data-contents=\"" + std::string(kContents) + "\"";
  std::string html = DocumentStart(PageTitle(issue, page), attributes);
  html += "<main>\n<h1 class=\"title\">" + PageTitle(issue, page) + "</h1>\n" +
          ScreenHtml(StaticScreen(frame, page, last)) + "</main>\n<nav>\n";
  html += "<a rel=\"prev\" href=\"" + previous + "\">Anterior</a>\n";
  html += "<a href=\"" + std::string(kContents) + "\">Sumario</a>\n";
  if (page < last)
    html += "<a rel=\"next\" href=\"" + PageFileName(page + 1) + "\">Siguiente</a>\n";
  html += "</nav>\n";
  html += "<script src=\"" + std::string(kKeysFile) + "\"></script>\n";
  html += "</body>\n</html>\n";
  return html;
}

std::string IndexHtml(const IssueCopy& issue) {
  const std::string name = Escaped(issue.IssueName());
  std::string html = DocumentStart(name + " · Sumario", "");
  html += "<main class=\"contents\">\n<h1>" + name + "</h1>\n";
  html += "<h2>SUMARIO GENERAL DE CONTENIDOS</h2>\n<ol>\n";
  for (const ContentsEntry& entry : issue.Contents()) {
    // A link only where the issue has that page.
    const bool linked = entry.startPage >= 1 && entry.startPage <= issue.PageCount();
    html += ContentsItem(entry, linked ? PageFileName(entry.startPage) : "", Escaped);
  }
  html += "</ol>\n</main>\n<nav>\n";
  if (issue.PageCount() >= 1) {
    html += "<a rel=\"next\" href=\"" + PageFileName(1) + "\">Primera página</a>\n";
  }
  html += "</nav>\n</body>\n</html>\n";
  return html;
}

// The reading screen of every page, in one run that pages through the issue: page p shows
// while the reader waits for key KeysToContents().size() + p.
std::vector<Frame> PageFrames(const IssueCopy& issue) {
  std::vector<KeyPress> keys = issue.KeysToContents();
  const std::size_t first = keys.size() + 1;
  keys.insert(keys.end(), static_cast<std::size_t>(issue.PageCount()) + 1, key_code::kEnter);
  ScriptedDevice device(keys);
  issue.Run(device);
  std::vector<Frame> frames;
  for (int page = 1; page <= issue.PageCount(); ++page) {
    frames.push_back(device.FrameAtKey(first + static_cast<std::size_t>(page) - 1));
  }
  return frames;
}

// What stands in the folder that no export of ours wrote stops the export unless forced.
void RefuseOthersFiles(const fs::path& out) {
  const std::string refusal = OthersFilesRefusal(out);
  if (!refusal.empty()) throw ExportHtmlError(refusal);
}

}  // namespace

Command AddExportHtmlCommand(CLI::App& exportCommand) {
  auto [htmlCommand, html] = NewCommand<ExportHtmlOptions>(
      exportCommand, "html",
      "Write the issue in DIR to OUTDIR as a static web site that needs no server: index.html "
      "with the contents, and each page's reading screen as text in the VGA font and colours. "
      "An earlier export in OUTDIR is replaced, its pages that the issue no longer has removed; "
      "an OUTDIR holding other files is left alone unless --force is given.");
  htmlCommand->add_option("DIR", html->folder, "the issue's folder")->required();
  htmlCommand->add_option("OUTDIR", html->outFolder, "the folder for the site")->required();
  htmlCommand->add_flag("--force", html->force,
                        "write beside files that no export wrote: a file under a name the site "
                        "uses is replaced, no other is removed");
  return Runs(htmlCommand, html, RunExportHtml);
}

std::string PageFileName(int page) {
  return "pagina-" + std::to_string(page) + ".html";
}

std::string ScreenHtml(const Frame& frame) {
  std::string html = "<pre class=\"screen\">";
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string run;
    std::string classes;
    const auto flush = [&] {
      if (!run.empty()) html += "<span class=\"" + classes + "\">" + run + "</span>";
      run.clear();
    };
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = frame.At(column, row);
      const std::string cellClasses = SpanClasses(render::LookOf(cell.attribute, false));
      if (cellClasses != classes) {
        flush();
        classes = cellClasses;
      }
      std::string glyph;
      AppendUtf8(glyph, kCp437Glyphs[cell.character]);
      AppendEscaped(run, glyph);
    }
    flush();
    html += '\n';
  }
  html += "</pre>\n";
  return html;
}

int RunExportHtml(const ExportHtmlOptions& options) {
  try {
    const IssueCopy issue(options.folder);
    const std::vector<Frame> frames = PageFrames(issue);
    const fs::path out = options.outFolder;
    if (!options.force) RefuseOthersFiles(out);
    std::vector<SiteFile> files = {{std::string(kStyleFile), StyleSheet()},
                                   {std::string(kKeysFile), std::string(kKeysScript)}};
    try {
      files.push_back({std::string(kFontFile), ReadWhole(kFontPath)});
      files.push_back({std::string(kFontLicenceFile), ReadWhole(kFontLicencePath)});
    } catch (const SiteError& error) {
      throw ExportHtmlError(std::string("the VGA font of the fonts-pc package: ") + error.what());
    }
    // Beside the browser reader (zine export web), its page stays the site's index.html and the
    // contents go under the name the reader links to.
    std::error_code error;
    const bool readerBeside = fs::is_regular_file(out / "lector.js", error);
    files.push_back({std::string(kContents), IndexHtml(issue)});
    if (!readerBeside) files.push_back({std::string(kIndexFile), IndexHtml(issue)});
    Progress progress("zine export html: page", static_cast<std::size_t>(issue.PageCount()));
    for (int page = 1; page <= issue.PageCount(); ++page) {
      files.push_back({PageFileName(page), PageHtml(issue, page, frames[page - 1])});
      progress.Step(static_cast<std::size_t>(page));
    }
    WriteSite(out, "html", files, options.folder);
    std::cout << Shown(out.string()) << ": " << Counted(issue.PageCount(), "page", "pages")
              << " and the contents\n";
  } catch (const std::exception& error) {
    std::cerr << "zine export html: " << Shown(error.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lector::zine
