// Our diskette image reader against images that mtools writes, and against damage they could
// carry: a cluster chain that loops or ends early, an image cut short, a FAT32 disk.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "files/packed_files.h"
#include "support/scripted_run.h"

namespace lector {
namespace {

namespace fs = std::filesystem;
using testing::MtoolsImage;
using testing::TempFolder;

// The pattern repeats after 251 bytes, which does not divide a sector: 512 leaves 10 over, so the
// next sector starts 10 steps further on. Sectors swapped or read twice therefore show, and the
// seed tells one file's bytes from another's.
std::string Bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>(seed + k * 7 % 251);
  return bytes;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ErrorOf(const fs::path& image, const std::vector<std::string>& paths = {}) {
  // With no paths the call still opens the image, which is enough for faults that concern the disk
  // as a whole.
  try {
    OpenPackedFiles(image.string())->Read(paths);
  } catch (const PackedError& error) {
    return error.what();
  }
  return "no error";
}

// The name becomes the end of the test's name, so it may hold letters, digits and underscores but
// no spaces; the format holds the options for mtools.
struct Kind {
  const char* name;
  const char* format;
};

class FatImageTest : public ::testing::TestWithParam<Kind> {};

TEST_P(FatImageTest, ListsTheRootAndOneFolderInsideAndReadsTheirBytes) {
  const TempFolder folder;
  // On the 1.44 MB diskette a cluster is 512 bytes, so 25264 bytes make a chain of 50 clusters,
  // the last one partly filled. The empty file has no bytes to chain.
  const std::map<std::string, std::string> files = {
      {"PANTALLA.DAT", Bytes(25264, 'a')},     // many clusters
      {"titulos.DAT", Bytes(1816, 'b')},       // a long name, for its case
      {"N2/VARIAS.DAT", Bytes(79, 'c')},       // in a folder
      {"N2/Deep/hidden.txt", Bytes(10, 'd')},  // deeper than looked at
      {"Nombre largo de fichero.txt", Bytes(0, 'e')}};
  const fs::path image = MtoolsImage(folder, GetParam().format, files);
  const auto packed = OpenPackedFiles(image.string());
  // A map, so the order of the listing does not matter here. Neither the folder N2 itself nor the
  // file two levels down may appear in it.
  std::map<std::string, uint64_t> listed;
  for (const PackedFile& file : packed->Files()) listed[file.path] = file.size;
  const std::map<std::string, uint64_t> expected = {{"N2/VARIAS.DAT", 79},
                                                    {"Nombre largo de fichero.txt", 0},
                                                    {"PANTALLA.DAT", 25264},
                                                    {"titulos.DAT", 1816}};
  EXPECT_EQ(listed, expected);
  const auto read = packed->Read({"PANTALLA.DAT", "titulos.DAT", "N2/VARIAS.DAT"});
  EXPECT_EQ(read.at("PANTALLA.DAT"), files.at("PANTALLA.DAT"));
  EXPECT_EQ(read.at("titulos.DAT"), files.at("titulos.DAT"));
  EXPECT_EQ(read.at("N2/VARIAS.DAT"), files.at("N2/VARIAS.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Mtools, FatImageTest,
                         ::testing::Values(Kind{"Fat12Diskette", "-f 1440"},
                                           Kind{"Fat16Disk", "-T 40960 -h 4 -s 32"}),
                         [](const auto& kind) { return std::string(kind.param.name); });

// The FAT12 entry of a cluster, set in the image's first FAT.
void SetFat12Entry(std::string& image, uint32_t cluster, uint16_t next) {
  // Entries of 12 bits lie one and a half bytes apart, from the first FAT right behind the boot
  // sector. Cluster 4 is at 512 + 4 + 2 = 518, cluster 3 at 512 + 3 + 1 = 516.
  const std::size_t at = 512 + cluster + cluster / 2;
  auto pair = static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                                    static_cast<uint8_t>(image[at + 1]) << 8);
  // Two neighbours share a byte. An odd cluster has the upper 12 bits and must keep the low four,
  // which belong to the one before; an even cluster has the lower 12 and keeps the top four.
  pair = (cluster & 1) != 0 ? static_cast<uint16_t>((pair & 0x000F) | next << 4)
                            : static_cast<uint16_t>((pair & 0xF000) | next);
  image[at] = static_cast<char>(pair & 0xFF);
  image[at + 1] = static_cast<char>(pair >> 8);
}

TEST(FatImage, DamageIsAnErrorThatSaysWhat) {
  const TempFolder folder;
  const fs::path image = MtoolsImage(folder, "-f 1440", {{"PANTALLA.DAT", Bytes(4000, 'a')}});
  // Kept unchanged, so that each kind of damage below starts from the whole image and not from the
  // damage before it.
  const std::string whole = FileBytes(image);
  // The file's first cluster, from its root entry (sector 19 of a 1.44 MB diskette).
  const uint32_t first = static_cast<uint8_t>(whole[19 * 512 + 26]);
  // Clusters 0 and 1 are reserved, so a smaller number would mean that the entry was not where it
  // was looked for.
  ASSERT_GE(first, 2u);

  std::string looped = whole;
  // 4000 bytes take 8 clusters. The third is linked back to the first, so a reader that merely
  // followed the links would go round before reaching the end.
  SetFat12Entry(looped, first + 2, static_cast<uint16_t>(first));
  WriteBytes(image, looped);
  EXPECT_EQ(ErrorOf(image, {"PANTALLA.DAT"}),
            image.string() + ": the clusters of PANTALLA.DAT loop");

  std::string cut = whole;
  // Zero marks a free cluster, so the chain stops after two: 1024 bytes of the 4000 that the root
  // entry promises.
  SetFat12Entry(cut, first + 1, 0);
  WriteBytes(image, cut);
  EXPECT_EQ(ErrorOf(image, {"PANTALLA.DAT"}),
            image.string() + ": the clusters of PANTALLA.DAT end before the file does");

  // Twenty sectors keep the boot sector, both FATs and the first sector of the root, so the file
  // is still found. Its data would start at sector 33 and is gone.
  WriteBytes(image, whole.substr(0, 20 * 512));
  EXPECT_EQ(ErrorOf(image, {"PANTALLA.DAT"}), image.string() + ": the image is cut short");
}

TEST(FatImage, AFat32DiskIsNotADiskette) {
  const TempFolder folder;
  const fs::path image = MtoolsImage(folder, "-F -T 140000 -h 4 -s 32", {});
  EXPECT_EQ(ErrorOf(image),
            image.string() + ": a FAT32 disk image, not a diskette's (FAT12 or FAT16)");
}

TEST(FatImage, TheBootSectorTellsAnImageFromOtherFiles) {
  const TempFolder folder;
  const std::string boot = FileBytes(MtoolsImage(folder, "-f 1440", {})).substr(0, 512);
  EXPECT_TRUE(IsFatBootSector(boot));
  EXPECT_FALSE(IsFatBootSector(boot.substr(0, 511)));
  std::string unsigned_ = boot;
  // Byte 510 is the first of the two signature bytes that end a boot sector.
  unsigned_[510] = 0;
  EXPECT_FALSE(IsFatBootSector(unsigned_));
  std::string oddSectors = boot;
  // The sector size is stored low byte first, so 0x10 and 0x02 read as 0x0210.
  oddSectors[11] = 0x10;  // 528-byte sectors
  oddSectors[12] = 0x02;
  EXPECT_FALSE(IsFatBootSector(oddSectors));
  // Filled up to 512 bytes, so it is not its length that gets it refused.
  std::string zip = "PK\x03\x04" + std::string(508, '\0');
  EXPECT_FALSE(IsFatBootSector(zip));
}

}  // namespace
}  // namespace lector
