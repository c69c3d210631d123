#include "tools/headless/directory_assets.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace dorvant::headless {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

bool inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

}  // namespace

bool is_confined_key(std::string_view key) {
  if (!key.starts_with('/')) return false;
  if (key.find('\0') != std::string_view::npos || key.find('\\') != std::string_view::npos) return false;
  key.remove_prefix(1);
  while (true) {
    auto end = key.find('/');
    auto part = key.substr(0, end);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    key.remove_prefix(end + 1);
  }
}

DirectoryAssets::DirectoryAssets(std::filesystem::path root) {
  std::error_code ec;
  root_ = std::filesystem::canonical(root, ec);
  if (ec) root_ = std::filesystem::absolute(root, ec).lexically_normal();
}

std::optional<std::string> DirectoryAssets::get(std::string_view key) const {
  if (!is_confined_key(key)) return std::nullopt;
  std::error_code ec;
  auto real = std::filesystem::canonical(root_ / std::filesystem::path(key.substr(1)), ec);
  if (ec || !inside(root_, real) || !std::filesystem::is_regular_file(real, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(real, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream file(real, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace dorvant::headless
