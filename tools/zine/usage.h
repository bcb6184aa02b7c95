// The usage text of `zine`, shared by its commands.
#pragma once

#include <string_view>

namespace lector::zine {

inline constexpr std::string_view kUsage =
    "usage: zine build SOURCE OUTDIR [--force]\n"
    "\n"
    "  build    compile the issue source SOURCE (UTF-8 text) into PANTALLA.DAT, titulos.DAT\n"
    "           and VARIAS.DAT in OUTDIR, which is created if missing. An issue already in\n"
    "           OUTDIR is left alone unless --force is given.\n";

}  // namespace lector::zine
