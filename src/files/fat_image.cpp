// Diskette images, FAT12 and FAT16, read in place. Our own reader: the format is small and
// fixed, and it keeps the reader free of a library and of another program for it; it is tested
// against images that mtools writes.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/packed_files.h"

namespace lector {
namespace {

constexpr std::size_t kEntrySize = 32;
// Read-only, hidden, system and volume label bits set together, so an entry of this kind also
// passes a test for kVolumeLabel alone; FolderEntries has to look for it first.
constexpr uint8_t kLongNamePart = 0x0F;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kDeleted = 0xE5;
// FAT12 has fewer clusters than this, FAT16 fewer than the next; more is FAT32, never a diskette.
constexpr uint32_t kMostFat12Clusters = 4084;
constexpr uint32_t kMostFat16Clusters = 65524;
// A folder of more entries than this is damage, not a diskette's.
constexpr std::size_t kMostFolderBytes = std::size_t{65536} * kEntrySize;

// Little-endian, whatever the host: bytes 00 02 give 0x0200, 512. Each byte goes through uint8_t
// first, since a signed char of 0x80 or more would smear ones over the high bits. The caller sees
// to it that at + 1 is inside.
uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

uint32_t LongWord(std::string_view bytes, std::size_t at) {
  return Word(bytes, at) | static_cast<uint32_t>(Word(bytes, at + 2)) << 16;
}

// Clearing the lowest set bit leaves nothing where it was the only one: 512 & 511 is 0. Zero would
// pass that test too, so it is ruled out apart.
bool PowerOfTwo(uint32_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// The layout the boot sector gives.
struct Layout {
  uint32_t sectorBytes = 0;
  uint32_t clusterSectors = 0;
  uint32_t fatSector = 0;
  uint32_t rootSector = 0;
  uint32_t rootEntries = 0;
  uint32_t dataSector = 0;
  // How many data clusters there are, not the highest number: they are numbered from 2 to clusters
  // + 1.
  uint32_t clusters = 0;
  bool fat12 = true;

  uint64_t ClusterBytes() const { return uint64_t{sectorBytes} * clusterSectors; }
  // The FAT's own bytes: an entry of a byte and a half, or two, for each cluster and the two
  // entries before the first.
  uint64_t FatBytes() const {
    // The + 1 rounds up the half byte that an odd count of FAT12 entries leaves: 2847 clusters
    // make 2849 entries, 4273 bytes and a half, so 4274.
    return fat12 ? (uint64_t{clusters} + 2) * 3 / 2 + 1 : (uint64_t{clusters} + 2) * 2;
  }
  // Only for a number that DataCluster accepts: below 2 the unsigned subtraction wraps round.
  uint64_t ClusterOffset(uint32_t cluster) const {
    return (uint64_t{dataSector} + uint64_t{cluster - 2} * clusterSectors) * sectorBytes;
  }
  bool DataCluster(uint32_t cluster) const { return cluster >= 2 && cluster < clusters + 2; }
};

// Divides by the sector size and by the sectors in a cluster, so neither may be zero; a sector
// that IsFatBootSector accepts has both. With 2880 sectors of 512 bytes, the FAT at sector 1, two
// FATs of 9 sectors and 224 root entries, the root is at 19 and takes 14 sectors, the data begins
// at 33, and one-sector clusters number 2847: FAT12.
Layout ReadLayout(std::string_view boot, const std::string& shown) {
  Layout layout;
  layout.sectorBytes = Word(boot, 11);
  layout.clusterSectors = static_cast<uint8_t>(boot[13]);
  layout.fatSector = Word(boot, 14);
  const uint32_t fats = static_cast<uint8_t>(boot[16]);
  layout.rootEntries = Word(boot, 17);
  // The 16-bit count is zero where the total does not fit it, and the 32-bit one then holds.
  const uint32_t total = Word(boot, 19) != 0 ? Word(boot, 19) : LongWord(boot, 32);
  const uint32_t fatSectors = Word(boot, 22);
  layout.rootSector = layout.fatSector + fats * fatSectors;
  const uint32_t rootSectors = static_cast<uint32_t>(
      (layout.rootEntries * kEntrySize + layout.sectorBytes - 1) / layout.sectorBytes);
  layout.dataSector = layout.rootSector + rootSectors;
  if (layout.rootEntries == 0 || fatSectors == 0) {
    throw PackedError(shown + ": a FAT32 disk image, not a diskette's (FAT12 or FAT16)");
  }
  // Before the subtraction below, which is unsigned and would wrap to a huge cluster count.
  if (total <= layout.dataSector) throw PackedError(shown + ": its boot sector leaves no data");
  layout.clusters = (total - layout.dataSector) / layout.clusterSectors;
  if (layout.clusters > kMostFat16Clusters) {
    throw PackedError(shown + ": a FAT32 disk image, not a diskette's (FAT12 or FAT16)");
  }
  layout.fat12 = layout.clusters <= kMostFat12Clusters;
  // NextCluster reads fat_ without a bounds check of its own and relies on this. FatBytes depends
  // on fat12, so the kind has to be settled first.
  if (layout.FatBytes() > uint64_t{fatSectors} * layout.sectorBytes) {
    throw PackedError(shown + ": its FAT is too small for its clusters");
  }
  return layout;
}

// The name that a run of long-name entries spells, as UTF-8, or empty.
class LongName {
 public:
  // The parts of a name lie on the disk last one first. The first met carries the 0x40 bit and its
  // number sizes the run: 0x42 opens a name of two parts, and 0x01 then fills the front one.
  void Take(std::string_view entry) {
    const uint8_t order = static_cast<uint8_t>(entry[0]);
    const unsigned part = order & 0x1Fu;
    if ((order & 0x40u) != 0) {
      parts_.assign(part, {});
      checksum_ = static_cast<uint8_t>(entry[13]);
    }
    // One part that does not fit drops the whole run, so that pieces of two names are never
    // joined; the file then goes by its short name.
    if (part == 0 || part > parts_.size() || static_cast<uint8_t>(entry[13]) != checksum_) {
      parts_.clear();
      return;
    }
    std::u16string& text = parts_[part - 1];
    text.clear();
    // Thirteen UTF-16 units in three groups, stepping around the attribute, type and checksum
    // bytes (11 to 13) and the cluster field (26 and 27). A shorter name ends at a zero, with
    // 0xFFFF as filling after it.
    for (const std::size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
      const char16_t c = Word(entry, at);
      if (c == 0 || c == 0xFFFF) break;
      text += c;
    }
  }
  // The name, where the run belongs to this short entry; the run is then done with.
  std::string For(std::string_view entry) {
    uint8_t sum = 0;
    for (std::size_t k = 0; k < 11; ++k) {
      // Rotates the 8-bit sum right by one and adds the next byte of the short name, as was done
      // when the long name was written. A run left behind by some other entry is told by its
      // different sum.
      sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(entry[k]));
    }
    std::string name;
    if (sum == checksum_) {
      for (const std::u16string& part : parts_) AppendUtf8(name, part);
    }
    parts_.clear();
    return name;
  }

 private:
  // Here, not the console's: files/ links none of the console's code.
  static void AppendUtf8(std::string& out, const std::u16string& text) {
    for (const char16_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        // Two bytes: 0xE9 gives 0xC3 from its upper bits and 0xA9 from its lower six.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }

  std::vector<std::u16string> parts_;
  uint8_t checksum_ = 0;
};

// The 8.3 name of an entry, in the lower case its case bits ask for.
std::string ShortName(std::string_view entry) {
  const uint8_t caseBits = static_cast<uint8_t>(entry[12]);
  const auto part = [&entry](std::size_t from, std::size_t count, bool lower) {
    std::string text(entry.substr(from, count));
    // A name that really begins with 0xE5 is stored with 0x05, as 0xE5 there would mark the entry
    // deleted.
    if (!text.empty() && static_cast<uint8_t>(text[0]) == 0x05)
      text[0] = static_cast<char>(kDeleted);
    // A field of nothing but spaces finds npos, and npos + 1 is 0, so all of it is erased and the
    // extension counts as absent.
    text.erase(text.find_last_not_of(' ') + 1);
    for (char& c : text) {
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  const std::string base = part(0, 8, (caseBits & 0x08) != 0);
  const std::string extension = part(8, 3, (caseBits & 0x10) != 0);
  return extension.empty() ? base : base + "." + extension;
}

struct FatEntry {
  std::string name;
  // The first cluster of the chain; the FAT gives the rest.
  uint32_t cluster = 0;
  uint32_t size = 0;
  bool folder = false;
};

// Takes the raw bytes of the root or of a folder's chain. The order of the tests matters, as
// long-name parts come before the short entry they belong to and must survive until it is reached.
std::vector<FatEntry> FolderEntries(std::string_view bytes) {
  std::vector<FatEntry> entries;
  LongName longName;
  for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    const std::string_view entry = bytes.substr(at, kEntrySize);
    const uint8_t first = static_cast<uint8_t>(entry[0]);
    const uint8_t attributes = static_cast<uint8_t>(entry[11]);
    // A zero first byte means that this entry and those after it were never used.
    if (first == 0) break;
    if (first == kDeleted) continue;
    if (attributes == kLongNamePart) {
      longName.Take(entry);
      continue;
    }
    // Asked for before the label is skipped, so that a run in front of a label is used up there
    // and cannot reach the next file.
    std::string name = longName.For(entry);
    if ((attributes & kVolumeLabel) != 0) continue;
    if (name.empty()) name = ShortName(entry);
    if (name == "." || name == "..") continue;
    entries.push_back(
        {std::move(name), Word(entry, 26), LongWord(entry, 28), (attributes & kDirectory) != 0});
  }
  return entries;
}

class FatImage : public PackedFiles {
 public:
  // Reads the layout first, as it says where the FAT and the root lie; Chain needs both layout_
  // and fat_ before a folder can be followed. File contents are not read until Read asks for them.
  FatImage(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {
    const std::string boot = ReadAt(0, 512);
    layout_ = ReadLayout(boot, shown_);
    fat_ = ReadAt(uint64_t{layout_.fatSector} * layout_.sectorBytes, layout_.FatBytes());
    const std::string root = ReadAt(uint64_t{layout_.rootSector} * layout_.sectorBytes,
                                    uint64_t{layout_.rootEntries} * kEntrySize);
    for (const FatEntry& entry : FolderEntries(root)) {
      if (!entry.folder) {
        Keep(entry.name, entry);
        continue;
      }
      // The files lie in the root or in one folder inside it: deeper is not looked at.
      for (const FatEntry& inner : FolderEntries(Chain(entry.name, entry.cluster, 0, true))) {
        if (!inner.folder) Keep(entry.name + "/" + inner.name, inner);
      }
    }
  }

  std::map<std::string, std::string> Read(const std::vector<std::string>& paths) override {
    std::map<std::string, std::string> bytes;
    for (const std::string& path : paths) {
      const auto found = places_.find(path);
      if (found == places_.end()) throw PackedError(shown_ + ": no file " + path);
      bytes[path] = Chain(path, found->second.cluster, found->second.size, false);
    }
    return bytes;
  }

 private:
  void Keep(const std::string& path, const FatEntry& entry) {
    List(path, entry.size);
    // emplace keeps the earlier entry where two come to the same path.
    places_.emplace(InnerPath(path), entry);
  }

  // Gives exactly `count` bytes or throws: pread may return fewer than asked, so it is repeated
  // from where it stopped. It leaves the descriptor's own position alone.
  std::string ReadAt(uint64_t offset, uint64_t count) const {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd_.Get(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw PackedError(shown_ + ": " + std::strerror(errno));
      if (got == 0) throw PackedError(shown_ + ": the image is cut short");
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }

  uint32_t NextCluster(uint32_t cluster) const {
    if (!layout_.fat12) return Word(fat_, std::size_t{cluster} * 2);
    // Two FAT12 entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits of
    // the pair there; cluster 3 starts at byte 4 and takes the high 12.
    const uint16_t pair = Word(fat_, cluster + cluster / 2);
    return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
  }

  bool ChainEnds(uint32_t cluster) const { return cluster >= (layout_.fat12 ? 0x0FF8u : 0xFFF8u); }

  // The bytes of a cluster chain: `size` of them for a file, the whole chain for a folder.
  std::string Chain(const std::string& name, uint32_t cluster, uint32_t size, bool folder) const {
    if (size > kMostUnpackedBytes) throw PackedError(shown_ + ": " + name + " is too large");
    std::string bytes;
    // Indexed by cluster number, hence the two unused places in front. Without it a folder whose
    // chain runs in a circle would be read over and over until the size limit.
    std::vector<bool> seen(layout_.clusters + 2);
    // A file stops once it has its size, whatever the FAT says next, so an empty one never looks
    // at its cluster number. A folder stops only at an end mark.
    while (folder ? !ChainEnds(cluster) : bytes.size() < size) {
      // Comes before seen and ClusterOffset use the number. It also catches free and bad-cluster
      // marks, and a file's end mark met too early.
      if (!layout_.DataCluster(cluster)) {
        throw PackedError(shown_ + ": the clusters of " + name + " end before the " +
                          (folder ? "folder does" : "file does"));
      }
      if (seen[cluster]) throw PackedError(shown_ + ": the clusters of " + name + " loop");
      seen[cluster] = true;
      // The last cluster of a file is read only as far as the file goes: 1300 bytes in clusters of
      // 512 are read as 512, 512 and 276.
      const uint64_t wanted = folder
                                  ? layout_.ClusterBytes()
                                  : std::min<uint64_t>(layout_.ClusterBytes(), size - bytes.size());
      bytes += ReadAt(layout_.ClusterOffset(cluster), wanted);
      if (bytes.size() > kMostFolderBytes && folder) {
        throw PackedError(shown_ + ": the folder " + name + " is too large");
      }
      cluster = NextCluster(cluster);
    }
    return bytes;
  }

  HeldDescriptor fd_;
  std::string shown_;
  Layout layout_;
  std::string fat_;
  std::map<std::string, FatEntry> places_;
};

}  // namespace

// The length is tested first, so the fixed offsets below are inside the sector. Beyond the 55 AA
// signature, which other boot sectors carry too, the fields must make sense as a FAT layout.
bool IsFatBootSector(std::string_view sector) {
  if (sector.size() < 512 || static_cast<uint8_t>(sector[510]) != 0x55 ||
      static_cast<uint8_t>(sector[511]) != 0xAA) {
    return false;
  }
  const uint32_t sectorBytes = Word(sector, 11);
  const uint32_t clusterSectors = static_cast<uint8_t>(sector[13]);
  const uint32_t fats = static_cast<uint8_t>(sector[16]);
  const uint8_t media = static_cast<uint8_t>(sector[21]);
  return sectorBytes >= 512 && sectorBytes <= 4096 && PowerOfTwo(sectorBytes) &&
         PowerOfTwo(clusterSectors) && Word(sector, 14) >= 1 && fats >= 1 && fats <= 4 &&
         media >= 0xF0;
}

std::unique_ptr<PackedFiles> OpenFatImage(int fd, const std::string& shown) {
  return std::make_unique<FatImage>(fd, shown);
}

}  // namespace lector
