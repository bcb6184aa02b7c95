// The compressed copies that static servers and CDNs hand a browser in place of a file that
// asks for them (gzip_static and the like): NAME.gz, and NAME.br where zine has brotli.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_folder.h"

namespace lector::zine {

// Below this a file fits in a packet or two, and a copy saves nothing worth a file.
inline constexpr std::size_t kPrecompressFrom = 1400;

// gzip's format of the bytes, with no name nor time in its header, so that the same file gives
// the same copy.
std::string Gzipped(std::string_view bytes);

// Whether this zine writes .br copies: it was built with Debian's brotli library.
bool HasBrotli();

// The copies of the file worth having beside it: none for a small one, a picture (already
// compressed), another export's file, or one the copy would not make a tenth smaller.
std::vector<SiteFile> PrecompressedCopies(const SiteFile& file);

// The files, and after each the copies worth having.
std::vector<SiteFile> WithPrecompressed(std::vector<SiteFile> files);

}  // namespace lector::zine
