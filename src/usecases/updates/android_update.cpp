/*
 * Asks the update server for a newer package and downloads it, for the mobile till and the desktop
 * alike. A check goes through ask_update_server, which reads the manifest, picks the package for
 * the target and compares versions. A download takes the process-wide slot, streams the package
 * into the cache folder under length limits and keeps it if its signature verifies. The two flows
 * part at the signature: the mobile one fetches it from a second URL after the package, the
 * desktop one carries it over from the check.
 */
#include "usecases/updates/android_update.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "peers/updates/minisign.hpp"
#include "peers/updates/update_http.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::usecases {
namespace {

using updates::UpdateHttpFailure;

constexpr std::size_t kLongestUpdateAnswer = 4UL * 1024 * 1024;  // a manifest or a signature

std::atomic<bool> g_update_download_running{false};

// One download at a time: the package file is shared.
class UpdateDownloadSlot {
 public:
  // exchange returns the earlier value in the same atomic step, so of two simultaneous attempts
  // just one sees false and holds the slot.
  UpdateDownloadSlot() : held_(!g_update_download_running.exchange(true)) {}
  ~UpdateDownloadSlot() {
    // A refused attempt leaves the flag alone; clearing it would free the slot while the other
    // download is still writing.
    if (held_) g_update_download_running.store(false);
  }
  // A copy would clear the flag a second time, perhaps while a later download holds it.
  UpdateDownloadSlot(const UpdateDownloadSlot&) = delete;
  UpdateDownloadSlot& operator=(const UpdateDownloadSlot&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

struct TextAnswer {
  long status = 0;
  std::string body;
};

// A GET whose whole body is read as text; `unreachable` prefixes a failure before the answer.
types::Result<TextAnswer> get_update_text(const UpdateSource& source, const std::string& url,
                                          std::chrono::milliseconds limit, std::string_view unreachable) {
  // The URL is checked against the configured base before a request goes out. This covers the
  // mobile signature request too, whose URL is built from one the caller passed in.
  if (auto refused = updates::refused_update_url(url, source.base_url))
    return std::unexpected(types::AppError::General(std::string(unreachable) + *refused));
  TextAnswer answer;
  bool too_long = false;
  auto got = updates::stream_get(
      url, limit,
      [&](long status, std::optional<std::uint64_t>) {
        answer.status = status;
        return status != 204;  // a 204 is answered without reading the body
      },
      [&](std::string_view chunk) {
        // The chunk is measured before it is appended, so the body never grows past the limit; a
        // body of exactly 4 MiB still passes.
        if (answer.body.size() + chunk.size() > kLongestUpdateAnswer) {
          too_long = true;
          return false;
        }
        answer.body.append(chunk);
        return true;
      });
  if (!got) {
    // A stop made by the chunk callback is reported by its own cause, ahead of whatever the
    // interrupted transfer gives as its failure.
    if (too_long)
      return std::unexpected(types::AppError::General(std::string("the update server's answer is too long")));
    if (got.error().stage == UpdateHttpFailure::Stage::Request)
      return std::unexpected(types::AppError::General(std::string(unreachable) + got.error().text));
    return std::unexpected(types::AppError::General(got.error().text));
  }
  answer.status = *got;
  // Repaired once the body is whole: a character of several bytes may be split between two chunks,
  // and repairing each chunk by itself would spoil it.
  answer.body = types::utf8_or_replaced(std::move(answer.body));
  return answer;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The manifest's offer for `target` when it is newer than this build; none otherwise.
types::Result<std::optional<std::pair<UpdateManifest, PackageEntry>>> ask_update_server(const UpdateSource& source,
                                                                                        const UpdateLimits& limits,
                                                                                        const std::string& target,
                                                                                        std::string_view not_found) {
  const auto url = update_check_url(source.base_url, target, app_version());
  auto answer = DORVANT_TRY(get_update_text(source, url, limits.check, "сервер обновлений недоступен: "));
  if (answer.status == 204) return std::nullopt;
  // Tested ahead of the general range check so that each caller supplies its own text for a 404.
  if (answer.status == 404) return std::unexpected(types::AppError::General(std::string(not_found)));
  if (answer.status < 200 || answer.status > 299)
    return std::unexpected(types::AppError::General("сервер обновлений ответил " + status_with_reason(answer.status)));
  // A successful answer with an empty or blank body means no update, as 204 does; the parser would
  // turn it into an error.
  if (blank(answer.body)) return std::nullopt;
  auto manifest = parse_update_manifest(answer.body);
  if (!manifest)
    return std::unexpected(types::AppError::General("непонятный ответ сервера: " + manifest.error().text()));
  auto package = offered_package(*manifest, target);
  // No package for this target, or one with an empty URL, is no offer whatever version the
  // manifest names.
  if (!package || package->url.empty()) return std::nullopt;
  if (!is_newer_version(manifest->version, app_version())) return std::nullopt;
  return std::pair{std::move(*manifest), std::move(*package)};
}

void remove_quietly(const std::filesystem::path& path) {
  // With an error_code, remove reports a failure there instead of throwing. The result is dropped,
  // since callers either expect that there may be no file or already have an error to return.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

struct PackageFile {
  std::filesystem::path path;
};

// Steps shared by both downloads: the folder, the GET streamed into the file, the checks of
// status and length. `on_head` and `on_chunk` see the announced length and each chunk.
types::Result<PackageFile> download_package(const UpdateSource& source, const UpdateLimits& limits,
                                            const std::string& url,
                                            const std::expected<std::filesystem::path, std::string>& cache_dir,
                                            const std::string& file_name,
                                            const std::function<void(std::optional<std::uint64_t>)>& on_head,
                                            const std::function<void(std::uint64_t)>& on_chunk) {
  if (!cache_dir) return std::unexpected(types::AppError::General("нет каталога кэша: " + cache_dir.error()));
  std::error_code ec;
  std::filesystem::create_directories(*cache_dir, ec);
  if (ec) return std::unexpected(types::AppError::General(ec.message()));
  const auto path = *cache_dir / file_name;
  // A package left by an earlier attempt is removed before the URL is even checked, so a refusal
  // at any later step does not leave the old file to be taken for the new one.
  remove_quietly(path);
  if (auto refused = updates::refused_update_url(url, source.base_url))
    return std::unexpected(types::AppError::General("не удалось скачать обновление: " + *refused));

  std::ofstream file;
  // The callbacks can only answer go on or stop, so they leave the reason here and the state of
  // the transfer in the variables around it; both are read after stream_get returns.
  std::string refusal;
  bool opened = false;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> announced;
  bool cut_off = false;
  auto got = updates::stream_get(
      url, limits.download,
      [&](long status, std::optional<std::uint64_t> length) {
        // Status and announced length are judged before the file is opened, so an error page never
        // lands in the package file and a refused head creates no file.
        if (status < 200 || status > 299) {
          refusal = "сервер отдал " + status_with_reason(status);
          return false;
        }
        if (length && *length > limits.longest_package) {
          refusal = std::string(kPackageRefused) + "сервер объявил пакет в " + std::to_string(*length) +
                    " байт, допустимо не более " + std::to_string(limits.longest_package) + "; ничего не записано";
          return false;
        }
        announced = length;
        file.open(path, std::ios::binary | std::ios::trunc);
        if (!file) {
          refusal = std::error_code(errno, std::generic_category()).message();
          return false;
        }
        opened = true;
        on_head(length);
        return true;
      },
      [&](std::string_view chunk) {
        // The total is checked before the write. With 1000 bytes announced and 900 written, a
        // chunk of 100 passes, while a chunk of 200 would make 1100 and ends the download with
        // none of that chunk written.
        const std::uint64_t after = downloaded + chunk.size();
        if (after > limits.longest_package || (announced && after > *announced)) {
          refusal = std::string(kPackageRefused) +
                    (after > limits.longest_package
                         ? "пакет длиннее допустимых " + std::to_string(limits.longest_package) + " байт"
                         : "сервер прислал больше объявленных " + std::to_string(*announced) + " байт") +
                    "; загрузка прервана, файл удалён";
          cut_off = true;
          return false;
        }
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (!file) {
          refusal = std::error_code(errno, std::generic_category()).message();
          return false;
        }
        downloaded += chunk.size();
        on_chunk(chunk.size());
        return true;
      });
  // Closing flushes the buffered bytes, which the signature check needs because it reads the
  // package back by its path; it also comes before any removal.
  if (file.is_open()) file.close();
  // Only a whole package stays: a refused, cut, broken or short download leaves no file, so the
  // next attempt downloads it again.
  const auto failed = [&](std::string text) {
    if (opened || cut_off) remove_quietly(path);
    return std::unexpected(types::AppError::General(std::move(text)));
  };
  // A reason left by a callback goes first, because it says more than the failure of a transfer
  // that the callback itself stopped.
  if (!refusal.empty()) return failed(refusal);
  if (!got) {
    const auto& failure = got.error();
    if (failure.stage == UpdateHttpFailure::Stage::Request)
      return failed("не удалось скачать обновление: " + failure.text);
    if (failure.stage == UpdateHttpFailure::Stage::Body) return failed("обрыв загрузки: " + failure.text);
    return failed(failure.text);
  }
  if (!opened) return failed("не удалось скачать обновление: no answer");  // an answer whose head the sink never saw
  if (downloaded == 0) return failed("сервер отдал пустой файл");
  // Too many bytes were already stopped during the transfer, so what remains is the short case,
  // such as 600 of 1000 announced. Without an announced length there is nothing to compare with.
  if (announced && downloaded < *announced)
    return failed("обрыв загрузки: получено " + std::to_string(downloaded) + " из объявленных " +
                  std::to_string(*announced) + " байт; файл удалён");
  return PackageFile{path};
}

// The package stays only when its signature verifies against the configured key.
types::Result<void> keep_only_if_signed(const UpdateSource& source, const std::string& signature,
                                        const std::filesystem::path& path) {
  // A key that cannot be parsed takes the same path as a bad signature: its error lands in
  // `verified` and the package is deleted.
  auto key = updates::parse_minisign_public_key(source.pubkey);
  auto verified = key ? updates::verify_minisign_file(*key, signature, path)
                      : std::expected<void, std::string>(std::unexpected(key.error()));
  if (verified) return {};
  remove_quietly(path);
  return std::unexpected(types::AppError::General(std::string(kPackageRefused) + "подпись пакета не прошла проверку (" +
                                                  verified.error() + "); файл удалён"));
}

// The package's file name from its URL's last segment when that is a plain name of a Debian
// package (the package tool takes a local package by a path ending ".deb").
std::string desktop_package_name(const std::string& url) {
  // The query and fragment are cut off first, since either may contain a slash.
  // "pool/till_2.1.deb?from=a/b" becomes "pool/till_2.1.deb", and the last segment is
  // "till_2.1.deb".
  auto path = std::string_view(url).substr(0, url.find_first_of("?#"));
  auto name = path.substr(path.rfind('/') + 1);
  // The name becomes part of a path in the cache folder, so separators, blanks and a leading dot
  // rule it out. "a%20b.deb" fails on the percent sign, and a URL ending in a slash fails on the
  // empty name.
  const bool plain = !name.empty() && name.front() != '.' && name.size() <= 128 &&
                     name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+") ==
                         std::string_view::npos;
  // A name that does not qualify is replaced, not refused, so the download still goes ahead.
  return plain && name.ends_with(".deb") ? std::string(name) : std::string("update-package.deb");
}

}  // namespace

UpdateLimits update_limits_from_env() {
  UpdateLimits limits;
  const char* text = std::getenv("DORVANT_UPDATE_MAX_MIB");
  if (text == nullptr) return limits;
  const std::string_view value(text);
  std::uint64_t mib = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mib);
  // The whole text must be a number in range, otherwise the default stays: "64" gives 67108864
  // bytes, while "64M", " 64", "0" and "1048577" change nothing. The upper bound of 2^20 MiB also
  // keeps the multiplication below from overflowing.
  if (ec == std::errc() && end == value.data() + value.size() && mib >= 1 && mib <= (1ULL << 20))
    limits.longest_package = mib * 1024 * 1024;
  return limits;
}

types::Result<AndroidUpdateInfo> check_android_update(const UpdateSource& source, const UpdateLimits& limits) {
  auto offer = DORVANT_TRY(
      ask_update_server(source, limits, android_update_target(), "для Android обновления на сервере не публикуются"));
  // No offer is a successful result with a default-made info, not an error.
  if (!offer) return AndroidUpdateInfo{};
  const auto& [manifest, package] = *offer;
  return AndroidUpdateInfo{true, manifest.version, manifest.notes.value_or(""), manifest.pub_date.value_or(""),
                           package.url};
}

types::Result<std::filesystem::path> download_android_update(
    const UpdateSource& source, const UpdateLimits& limits, const std::string& url,
    const std::expected<std::filesystem::path, std::string>& cache_dir, const UpdateProgress& progress) {
  // Held until the function returns, so the signature request, the verification and a possible
  // deletion are covered as well as the transfer.
  const UpdateDownloadSlot slot;
  if (!slot.held()) return std::unexpected(types::AppError::General(std::string("загрузка обновления уже идёт")));
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  // Starts empty, not at 0, so that the first chunk is reported even when its percent is 0.
  std::optional<std::uint64_t> last_percent;
  auto file = DORVANT_TRY(download_package(
      source, limits, url, cache_dir, std::string(kAndroidPackageName),
      [&](std::optional<std::uint64_t> length) { total = length.value_or(0); },
      [&](std::uint64_t chunk) {
        downloaded += chunk;
        const auto percent = download_percent(downloaded, total);
        // With a total of 1000 and chunks of 4 bytes, 4 is sent as 0 percent, 8 is skipped and 12
        // is sent as 1 percent. With an unknown total the percent stays 0, so just the first chunk
        // is reported.
        if (last_percent == percent) return;
        last_percent = percent;
        if (progress) progress(downloaded, percent, total);
      }));
  // The error is not passed straight up here because the package is already on disk and must be
  // deleted first.
  auto signature = get_update_text(source, url + ".sig", limits.check, "сервер обновлений недоступен: ");
  if (!signature || signature->status != 200) {
    remove_quietly(file.path);
    const std::string why =
        !signature ? signature.error().text() : "сервер отдал " + status_with_reason(signature->status);
    return std::unexpected(
        types::AppError::General(std::string(kPackageRefused) + "нет подписи пакета (" + why + "); файл удалён"));
  }
  // A plain early return is enough, as keep_only_if_signed has removed the package by the time it
  // fails.
  DORVANT_TRY(keep_only_if_signed(source, signature->body, file.path));
  return file.path;
}

types::Result<std::optional<DesktopUpdate>> check_desktop_update(const UpdateSource& source,
                                                                 const UpdateLimits& limits) {
  const auto target = desktop_update_target();
  auto offer =
      DORVANT_TRY(ask_update_server(source, limits, target, "сервер обновлений ответил " + status_with_reason(404)));
  if (!offer) return std::nullopt;
  const auto& [manifest, package] = *offer;
  // The desktop download makes no signature request of its own, so an offer without one is turned
  // down here, before any package is fetched.
  if (!package.signature || package.signature->empty())
    return std::unexpected(
        types::AppError::General("непонятный ответ сервера: missing field `signature` for " + target));
  return DesktopUpdate{manifest.version, manifest.pub_date.value_or(""), manifest.notes.value_or(""), package.url,
                       *package.signature};
}

types::Result<std::filesystem::path> download_desktop_update(
    const UpdateSource& source, const UpdateLimits& limits, const DesktopUpdate& update,
    const std::expected<std::filesystem::path, std::string>& cache_dir, const DesktopDownloadEvents& events) {
  // This is the same slot the mobile download takes, so either kind of download keeps the other
  // out.
  const UpdateDownloadSlot slot;
  if (!slot.held()) return std::unexpected(types::AppError::General(std::string("загрузка обновления уже идёт")));
  auto file = DORVANT_TRY(download_package(
      source, limits, update.url, cache_dir, desktop_package_name(update.url),
      [&](std::optional<std::uint64_t> length) {
        if (events.started) events.started(length);
      },
      [&](std::uint64_t chunk) {
        if (events.chunk) events.chunk(chunk);
      }));
  DORVANT_TRY(keep_only_if_signed(source, update.signature, file.path));
  return file.path;
}

}  // namespace dorvant::usecases
