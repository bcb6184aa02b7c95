#include "precompressed.h"

#include <zlib.h>

#include <stdexcept>

#ifdef LECTOR_WITH_BROTLI
#include <brotli/encode.h>
#endif

namespace lector::zine {
namespace {

// zlib's window bits for its gzip wrapper, at the largest window. Its default level: the best
// takes a third longer on an issue's files for 3 % less.
constexpr int kGzipWindow = 15 + 16;
// Brotli's quality: 11 takes a second a megabyte, which a shelf of a thousand issues cannot
// wait for; 5 makes an issue's copies 1 % larger than 9 does, and the whole export a sixth
// quicker.
constexpr int kBrotliQuality = 5;

#ifdef LECTOR_WITH_BROTLI
// The window no larger than the file: the encoder's tables grow with it, and a small file
// would pay for a large window's memory at every call.
int BrotliWindow(std::size_t size) {
  int window = BROTLI_MIN_WINDOW_BITS;
  while (window < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << window) < size) ++window;
  return window;
}

std::string Brotli(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(kBrotliQuality, BrotliWindow(bytes.size()), BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli: cannot compress");
  }
  out.resize(size);
  return out;
}
#endif

bool WorthACopy(std::size_t size, std::size_t copy) {
  return copy * 10 < size * 9;
}

}  // namespace

std::string Gzipped(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: cannot start");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) throw std::runtime_error("zlib: cannot compress");
  return out;
}

bool HasBrotli() {
#ifdef LECTOR_WITH_BROTLI
  return true;
#else
  return false;
#endif
}

std::vector<SiteFile> PrecompressedCopies(const SiteFile& file) {
  std::vector<SiteFile> copies;
  // Another export's file may change under it; its copy would then be stale.
  if (file.bytes.size() < kPrecompressFrom || file.name.ends_with(".png") || !file.writer.empty()) {
    return copies;
  }
  std::string gzip = Gzipped(file.bytes);
  if (!WorthACopy(file.bytes.size(), gzip.size())) return copies;
  copies.push_back({file.name + ".gz", std::move(gzip), file.writer});
#ifdef LECTOR_WITH_BROTLI
  copies.push_back({file.name + ".br", Brotli(file.bytes), file.writer});
#endif
  return copies;
}

std::vector<SiteFile> WithPrecompressed(std::vector<SiteFile> files) {
  std::vector<SiteFile> all;
  for (SiteFile& file : files) {
    std::vector<SiteFile> copies = PrecompressedCopies(file);
    all.push_back(std::move(file));
    for (SiteFile& copy : copies) all.push_back(std::move(copy));
  }
  return all;
}

}  // namespace lector::zine
