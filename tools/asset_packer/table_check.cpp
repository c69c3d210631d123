// dorvant-asset-table-check DIST: the table compiled into the program holds every file of the
// front-end build byte for byte, and every request path finds it by the origin's lookup.
// Prints the packed and unpacked sizes.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "desktop/packed_assets.hpp"

int main(int argc, char** argv) {
  using namespace dorvant::desktop;
  if (argc != 2) {
    std::cerr << "usage: dorvant-asset-table-check DIST\n";
    return 2;
  }
  const auto& table = packed_front_end();
  std::filesystem::path root(argv[1]);
  std::size_t files = 0;
  int failures = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    ++files;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string key;
    for (const auto& part : std::filesystem::relative(item.path(), root)) key += "/" + part.string();
    auto served = resolve_asset(table, key);
    if (!served || served->key != key || served->bytes != bytes.str()) {
      std::cerr << "FAIL " << key << " is not served as built\n";
      ++failures;
    }
  }
  if (files != table.entries().size()) {
    std::cerr << "FAIL the table has " << table.entries().size() << " entries, the build " << files << " files\n";
    ++failures;
  }
  std::cout << "entries " << table.entries().size() << ", packed " << table.compressed_bytes() << " bytes, unpacked "
            << table.unpacked_bytes() << " bytes\n";
  std::cout << (files - static_cast<std::size_t>(failures)) << " passed, " << failures << " failed\n";
  return failures == 0 ? 0 : 1;
}
