#pragma once
// How a request of the embedded-file origin finds its file, and the content type it is
// served with. Free of GTK on purpose: the headless runner serves the front-end build from
// a folder by the same rules, so this header is inline and needs no library.

#include <array>
#include <boost/url/parse_path.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dorvant::app {

// A table of front-end files by key ("/index.html", "/assets/x.js"), compared byte for byte.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file's bytes, or nothing when the table has no such key.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
};

struct ResolvedAsset {
  std::string key;
  std::string bytes;
  std::string content_type;
};

namespace asset_detail {

inline bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

inline bool starts_with_bytes(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

// Replaces every byte sequence that is not UTF-8 by U+FFFD.
inline std::string valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= in.size() && !(len == 2 && c < 0xC2) && !(len == 4 && c > 0xF4);
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      auto c1 = static_cast<unsigned char>(in[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && len == 4) {
      auto c1 = static_cast<unsigned char>(in[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

}  // namespace asset_detail

// The request path as the table keys it: one trailing "/" dropped, percent-decoded, "/"
// prefixed; the empty path is "/index.html". Nothing when the text is no valid path.
inline std::optional<std::string> asset_key_for_path(std::string_view raw_path) {
  if (!raw_path.empty() && raw_path.back() == '/') raw_path.remove_suffix(1);
  auto parsed = boost::urls::parse_path(raw_path);
  if (!parsed) return std::nullopt;
  std::string decoded;
  for (auto segment : *parsed) {
    if (!decoded.empty() || parsed->is_absolute()) decoded += '/';
    decoded += segment.decode();
  }
  decoded = asset_detail::valid_utf8(decoded);
  if (decoded.empty() || decoded == "/") return std::string("/index.html");
  if (decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  return decoded;
}

// The keys tried for a request, in order: the path, then ".html", "/index.html" appended,
// and last the document itself.
inline std::array<std::string, 4> asset_candidates(const std::string& key) {
  return {key, key + ".html", key + "/index.html", std::string("/index.html")};
}

// The content type: SVG by extension, pictures and fonts by their leading bytes, the rest by
// extension; "application/octet-stream" when nothing tells.
inline std::string content_type_for(std::string_view key, std::string_view bytes) {
  using asset_detail::ends_with_ci;
  using asset_detail::starts_with_bytes;
  if (ends_with_ci(key, ".svg")) return "image/svg+xml";
  static constexpr std::pair<std::string_view, std::string_view> kMagic[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF8", "image/gif"},
      {"wOF2", "font/woff2"},
      {"wOFF", "font/woff"},
      {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
      {"OTTO", "font/otf"},
  };
  for (auto [magic, type] : kMagic)
    if (starts_with_bytes(bytes, magic)) return std::string(type);
  if (starts_with_bytes(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  static constexpr std::pair<std::string_view, std::string_view> kExt[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".txt", "text/plain"},
      {".json", "application/json"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  };
  for (auto [ext, type] : kExt)
    if (ends_with_ci(key, ext)) return std::string(type);
  return "application/octet-stream";
}

// Finds the file for a request path; every path that names no file yields the document.
// Nothing only when even "/index.html" is missing or the path is not a path at all.
inline std::optional<ResolvedAsset> resolve_asset(const AssetSource& source, std::string_view raw_path) {
  auto key = asset_key_for_path(raw_path);
  if (!key) return std::nullopt;
  for (auto& candidate : asset_candidates(*key)) {
    if (auto bytes = source.get(candidate)) {
      auto type = content_type_for(candidate, *bytes);
      return ResolvedAsset{candidate, std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

}  // namespace dorvant::app
