// dorvant-asset-packer DIST OUT.cpp [--quality N]: packs the front-end build into a C++
// source; with "--empty" in place of DIST, an empty table (a build without the front end).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/asset_packer/packer.hpp"

int main(int argc, char** argv) {
  using namespace dorvant::asset_packer;
  if (argc < 3) {
    std::cerr << "usage: dorvant-asset-packer DIST|--empty OUT.cpp [--quality N]\n";
    return 2;
  }
  int quality = 11;
  if (argc == 5 && std::string(argv[3]) == "--quality") quality = std::stoi(argv[4]);
  std::vector<PackedFile> files;
  if (std::string(argv[1]) != "--empty") {
    auto packed = pack_folder(argv[1], quality);
    if (!packed) {
      std::cerr << "dorvant-asset-packer: " << packed.error() << "\n";
      return 1;
    }
    files = std::move(*packed);
  }
  std::size_t compressed = 0, original = 0;
  for (const auto& f : files) {
    compressed += f.compressed.size();
    original += f.size;
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << table_source(files);
    if (!out) {
      std::cerr << "dorvant-asset-packer: cannot write " << tmp << "\n";
      return 1;
    }
  }
  std::rename(tmp.c_str(), argv[2]);
  std::cout << "packed " << files.size() << " files: " << compressed << " bytes compressed, " << original
            << " bytes unpacked\n";
  return 0;
}
