// Archives read through libarchive, written here by libarchive too: the formats, the names
// that are never followed, and the archives that must fail with a reason rather than a crash or
// a flood of memory: encrypted, inflating past the limit, cut short, not an archive at all.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/packed_files.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The path is stored just as written, so a test can plant one with "..", a leading slash or
// doubled slashes.
struct Entry {
  std::string path;
  std::string bytes;
};

// An archive of the entries in the format, with libarchive's write options.
fs::path WriteArchive(const TempFolder& folder, const std::string& format,
                      const std::vector<Entry>& entries, const std::string& options = {}) {
  // The format is also the file's extension, so a second archive of the same format in the same
  // folder overwrites the first. A test that makes two zips must be done with the first before it
  // writes the second.
  const fs::path path = folder.Path() / ("test." + format);
  archive* out = archive_write_new();
  // Each writer by its own call: the one that takes names would bring in every writer.
  const std::map<std::string, int (*)(archive*)> writers = {
      {"zip", archive_write_set_format_zip},
      {"7zip", archive_write_set_format_7zip},
      {"tar.gz", archive_write_set_format_pax},
      {"cpio", archive_write_set_format_cpio}};
  // A format missing from the map makes at() throw std::out_of_range, which fails the test before
  // anything is written.
  EXPECT_EQ(writers.at(format)(out), ARCHIVE_OK);
  // Here "tar.gz" is the pax format with a gzip filter over it, and the filter has to be added
  // before the archive is opened.
  if (format == "tar.gz") archive_write_add_filter_gzip(out);
  if (!options.empty()) {
    EXPECT_EQ(archive_write_set_passphrase(out, "secreto"), ARCHIVE_OK);
    EXPECT_EQ(archive_write_set_options(out, options.c_str()), ARCHIVE_OK);
  }
  EXPECT_EQ(archive_write_open_filename(out, path.c_str()), ARCHIVE_OK);
  for (const Entry& entry : entries) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.path.c_str());
    // The header goes out before the bytes, so the size must be known by then; libarchive writes
    // no more data than the header declares.
    archive_entry_set_size(header, static_cast<la_int64_t>(entry.bytes.size()));
    archive_entry_set_filetype(header, AE_IFREG);
    archive_entry_set_perm(header, 0644);
    archive_write_header(out, header);
    archive_write_data(out, entry.bytes.data(), entry.bytes.size());
    archive_entry_free(header);
  }
  // Closing writes what the format keeps for its end, such as the central directory of a zip, so
  // the archive is complete from here on.
  archive_write_close(out);
  archive_write_free(out);
  return path;
}

std::vector<std::string> Listed(const PackedFiles& packed) {
  std::vector<std::string> paths;
  for (const PackedFile& file : packed.Files()) paths.push_back(file.path);
  return paths;
}

std::string ErrorOf(const fs::path& archive, const std::vector<std::string>& paths) {
  try {
    // Opening and reading share the try, so the reason comes back whichever of them throws. An
    // exception of another type passes through and fails the test.
    OpenPackedFiles(archive.string())->Read(paths);
  } catch (const PackedError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ArchiveFiles, ReadsEveryFormatItsFilesInPlace) {
  const std::vector<Entry> entries = {{"N1/PANTALLA.DAT", std::string(5000, 'p')},
                                      {"N1/titulos.DAT", "contents"},
                                      {"./VARIAS.DAT", "issue"}};
  for (const std::string format : {"zip", "7zip", "tar.gz", "cpio"}) {
    SCOPED_TRACE(format);
    const TempFolder folder;
    const auto packed = OpenPackedFiles(WriteArchive(folder, format, entries).string());
    // The order is the archive's own, and the "./" before VARIAS.DAT is gone from the listed name.
    EXPECT_EQ(Listed(*packed),
              (std::vector<std::string>{"N1/PANTALLA.DAT", "N1/titulos.DAT", "VARIAS.DAT"}));
    // Asked for in another order than they are stored, and with titulos.DAT left out: the two
    // results are found by name, and the third file is not among them.
    const auto read = packed->Read({"VARIAS.DAT", "N1/PANTALLA.DAT"});
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("N1/PANTALLA.DAT"), entries[0].bytes);
    EXPECT_EQ(read.at("VARIAS.DAT"), "issue");
  }
}

TEST(ArchiveFiles, NamesThatCouldLeadOutsideAreNeverListed) {
  const TempFolder folder;
  const fs::path zip = WriteArchive(folder, "zip",
                                    {{"../PANTALLA.DAT", "out"},
                                     {"/etc/VARIAS.DAT", "absolute"},
                                     {"N1/../../titulos.DAT", "up"},
                                     {"N1//VARIAS.DAT", "kept"}});
  const auto packed = OpenPackedFiles(zip.string());
  // Three of the four entries go: one starts with "..", one is absolute and one climbs out from
  // inside N1. The fourth stays with its double slash made single, and that listed name is the one
  // to read it by.
  EXPECT_EQ(Listed(*packed), std::vector<std::string>{"N1/VARIAS.DAT"});
  EXPECT_EQ(packed->Read({"N1/VARIAS.DAT"}).at("N1/VARIAS.DAT"), "kept");
}

TEST(InnerPath, KeepsOnlyPathsThatStayInside) {
  // An empty result means refused. "a/../b" is refused although it would end up inside, because a
  // ".." part is enough by itself; "..a" and "b.." are ordinary names that merely contain dots.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b", "a/b"}, {"./a//b/", "a/b"}, {"a/./b", "a/b"}, {"/a", ""},
      {"../a", ""},   {"a/../b", ""},     {"a/b/..", ""},   {"..a/b..", "..a/b.."}};
  for (const auto& [path, inner] : cases) EXPECT_EQ(InnerPath(path), inner) << path;
}

TEST(ArchiveFiles, BadArchivesFailWithTheirReason) {
  const TempFolder folder;
  const fs::path encrypted =
      WriteArchive(folder, "zip", {{"VARIAS.DAT", "secret"}}, "zip:encryption=zipcrypt");
  EXPECT_EQ(
      ErrorOf(encrypted, {"VARIAS.DAT"}),
      encrypted.string() + ": VARIAS.DAT is encrypted, and lector reads no encrypted archive");

  // 65 MB of blanks deflate to some 64 KB.
  const fs::path bomb =
      WriteArchive(folder, "zip", {{"PANTALLA.DAT", std::string((65 << 20), ' ')}});
  // 65 << 20 is 68157440 bytes, one step past the 64 MB limit, while the archive itself stays
  // under 1 MB. Its size on disk therefore gives no warning, and the limit has to hold on the
  // unpacked bytes.
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  EXPECT_EQ(ErrorOf(bomb, {"PANTALLA.DAT"}),
            bomb.string() + ": PANTALLA.DAT unpacks to more than 64 MB, past any issue");

  const fs::path cut = WriteArchive(folder, "tar.gz", {{"PANTALLA.DAT", std::string(90000, 'x')}});
  // Half the file keeps the gzip header, so the archive is still known for what it is and the data
  // runs out later. The wording of the reason is left open and just its prefix is checked.
  fs::resize_file(cut, fs::file_size(cut) / 2);
  EXPECT_NE(ErrorOf(cut, {"PANTALLA.DAT"}).find(cut.string() + ": "), std::string::npos);

  const fs::path text = folder.Path() / "notes.txt";
  std::ofstream(text) << "not an archive\n";
  EXPECT_EQ(ErrorOf(text, {}), text.string() + ": Unrecognized archive format");
  // Too short for any format to be told: the archive fails before it knows one.
  const fs::path tiny = folder.Path() / "tiny.txt";
  std::ofstream(tiny) << "hi\n";
  // No paths are asked for, so the failure does not depend on reading a file out of it.
  EXPECT_TRUE(ErrorOf(tiny, {}).starts_with(tiny.string() + ": ")) << ErrorOf(tiny, {});
}

}  // namespace
}  // namespace lector
