#pragma once
// The asset packer: walks a front-end build folder, compresses every file into one Brotli
// stream (window 2^22) and writes a C++ source holding the sorted table of the program.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace dorvant::asset_packer {

struct PackedFile {
  std::string key;         // "/" + the path inside the folder, "/" between parts
  std::string compressed;  // Brotli stream
  std::size_t size = 0;    // original bytes
};

// Every regular file below `root`, sorted by key; an error text when the folder or a file
// cannot be read, or compression fails.
std::expected<std::vector<PackedFile>, std::string> pack_folder(const std::filesystem::path& root, int quality);

// The Brotli stream of `bytes` (window 22 bits).
std::expected<std::string, std::string> brotli_compress(std::string_view bytes, int quality);

// The C++ source defining `dorvant::desktop::packed_front_end()` over `files`.
std::string table_source(const std::vector<PackedFile>& files);

// `bytes` as the body of a C++ string literal: printable ASCII kept, the rest in octal.
std::string literal_body(std::string_view bytes);

}  // namespace dorvant::asset_packer
