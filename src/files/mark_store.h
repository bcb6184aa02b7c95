// Bookmarks of issues that cannot take their own (in an archive, on an image): one small file each
// in $XDG_STATE_HOME/lector/ (by default
// ~/.local/state/lector/), named by a key made of the issue's own bytes, so that a renamed or
// moved archive keeps its bookmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lector {

// The store's folder from the environment; empty where neither XDG_STATE_HOME nor HOME says.
std::filesystem::path MarkStoreFolder();

// The key of an issue: 16 hex digits of a 64-bit FNV-1a hash of each file's size and bytes.
std::string MarkKey(const std::vector<std::string_view>& files);

// The page stored under the key; nothing where none is, or the file is not one of ours.
std::optional<int16_t> StoredMark(const std::filesystem::path& folder, const std::string& key);

// Stores the page under the key as VARIAS.DAT is saved: a new file beside the old, flushed to
// the disk, renamed over it, all under the store's lock, so that the old one stands whole until
// the new one is safe. Returns "" or why it failed.
std::string StoreMark(const std::filesystem::path& folder, const std::string& key, int16_t page);

}  // namespace lector
