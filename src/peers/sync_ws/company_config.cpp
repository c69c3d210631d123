/*
 * Fetches the company profile and logo from the server with the device's API key and merges them
 * into the stored device configuration. pull_company_config derives the HTTP base from the
 * WebSocket address, gets the profile, has download_logo place the image under the data directory,
 * then loads, changes and saves the configuration row. Both downloads go through company_get,
 * which limits time and size and leaves judging the HTTP status to its callers. A failed logo
 * download is logged and does not stop the update; a failure in the other steps ends it with an
 * error.
 */
#include "peers/sync_ws/company_config.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "shared/types/http_status.hpp"
#include "shared/types/record.hpp"
#include "sync/device_settings.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync_ws {

// id alone is declared without a default, and the later steps lean on it: it goes into the logo's
// URL, the logo's file name and the stored company_id.
DORVANT_RECORD_FIELDS(CompanyMeResponse, DORVANT_FIELD(id), DORVANT_FIELD(name).with_default(),
                      DORVANT_FIELD(tax_code).with_default(), DORVANT_FIELD(address).with_default(),
                      DORVANT_FIELD(phone).with_default(), DORVANT_FIELD(email).with_default(),
                      DORVANT_FIELD(website).with_default(), DORVANT_FIELD(has_logo_data).with_default(),
                      DORVANT_FIELD(logo_content_type).with_default(), DORVANT_FIELD(receipt_footer).with_default(),
                      DORVANT_FIELD(receipt_template_58mm).with_default(),
                      DORVANT_FIELD(receipt_template_80mm).with_default(), DORVANT_FIELD(label_template).with_default(),
                      DORVANT_FIELD(qr_code_url).with_default(), DORVANT_FIELD(default_csms_url).with_default(),
                      DORVANT_FIELD(default_csms_api_key).with_default(), DORVANT_FIELD(version).with_default(),
                      DORVANT_FIELD(income_price_edit_allowed).with_default(),
                      DORVANT_FIELD(income_backdate_allowed).with_default(),
                      DORVANT_FIELD(income_backdate_max_days).with_default())

namespace {

// Limits a whole transfer, connecting included, not a single read. A pull with a logo makes two
// requests and so may take about twice as long. It is a long because curl_easy_setopt reads its
// variadic argument as one.
constexpr long kCompanyRequestSeconds = 15;
// The most an answer (the profile, the logo) may hold; a longer one is cut off and refused.
constexpr std::size_t kCompanyAnswerMaxBytes = std::size_t{16} << 20;

struct CompanyHttpAnswer {
  long status = 0;
  std::string body;
  std::optional<std::string> content_type;
  bool too_long = false;
};

// The write callback of libcurl, called repeatedly as pieces arrive. Returning a count other than
// size * count makes curl_easy_perform fail, and too_long lets company_get tell that case from a
// network error.
std::size_t company_body_append(char* data, std::size_t size, std::size_t count, void* out) {
  auto* answer = static_cast<CompanyHttpAnswer*>(out);
  // Tested before appending, so the body cannot grow past the limit of 16 << 20 = 16777216 bytes.
  // An answer of exactly that length still passes.
  if (answer->body.size() + size * count > kCompanyAnswerMaxBytes) {
    answer->too_long = true;
    return 0;  // ends the transfer
  }
  answer->body.append(data, size * count);
  return size * count;
}

// Gives "404 Not Found" where a reason phrase is known, else the bare number, so no trailing space
// is left.
std::string company_status_text(long status) {
  const auto reason = types::http_reason_phrase(status);
  return reason.empty() ? std::to_string(status) : fmt::format("{} {}", status, reason);
}

// Plain http would carry the API key unencrypted, so it is limited to loopback unless the options
// allow more. The prefixes are compared case-sensitively, and an address with another scheme is
// refused.
bool company_url_allowed(std::string_view url, const WsClientOptions& options) {
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  if (options.allow_plain_remote) return true;
  auto as_ws = parse_ws_url("ws://" + std::string(url.substr(7)));
  return as_ws && is_loopback_host(as_ws->host);
}

// An HTTP error status is still a successful result here; an error means that no complete answer
// arrived. Callers must check `status` themselves.
types::Result<CompanyHttpAnswer> company_get(const std::string& url, std::string_view api_key,
                                             const WsClientOptions& options) {
  static std::once_flag curl_ready;
  // curl_global_init should run before handles are created, and call_once keeps simultaneous first
  // calls from running it twice.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!company_url_allowed(url, options))
    return std::unexpected(types::AppError::General("plain http is allowed only to a loopback host"));
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(types::AppError::General("cannot start a request"));
  const std::string key_header = "X-API-Key: " + std::string(api_key);
  // libcurl does not copy the header list, so it has to live until the transfer is over; the
  // unique_ptr holds it to the end of the function.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, key_header.c_str()), curl_slist_free_all);
  CURL* c = curl.get();
  CompanyHttpAnswer answer;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kCompanyRequestSeconds);
  // Keeps libcurl from using signals for timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A redirect comes back as its 3xx status, which the callers refuse. Following it could send the
  // X-API-Key header on to another host.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (options.extra_ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.extra_ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, company_body_append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  if (const CURLcode done = curl_easy_perform(c); done != CURLE_OK) {
    if (answer.too_long)
      return std::unexpected(
          types::AppError::General(fmt::format("answer longer than {} bytes", kCompanyAnswerMaxBytes)));
    return std::unexpected(types::AppError::General(curl_easy_strerror(done)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  char* type = nullptr;
  // The text belongs to the curl handle and goes away with it, so it is copied into the answer
  // before the handle is cleaned up.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) answer.content_type = type;
  return answer;
}

// Escapes an id for use as one path segment: "a/b" becomes "a%2Fb". The width in {:02X} keeps
// small bytes at two digits, so a tab becomes "%09", not "%9".
std::string company_percent_encode(std::string_view segment) {
  std::string out;
  for (const unsigned char ch : segment) {
    if (std::isalnum(ch) != 0 || ch == '-' || ch == '_' || ch == '.' || ch == '~')
      out.push_back(static_cast<char>(ch));
    else
      out += fmt::format("%{:02X}", ch);
  }
  return out;
}

// The company id comes from the server and becomes part of a file name. Refusing separators and
// ':' keeps the path directly inside the logos folder: "../x" fails on its '/'.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

// Accepts tab and the printable ASCII range 0x20 to 0x7E. An empty text passes too, so a present
// but empty header is used and does not fall back to the profile's type.
bool visible_header_text(std::string_view text) {
  for (const unsigned char ch : text)
    if (!(ch == '\t' || (ch >= 0x20 && ch < 0x7f))) return false;
  return true;
}

// Returns the path of the written file. The version is part of the name, so a new logo version
// gets a new path, and files of the same company under other names are removed.
types::Result<std::string> download_logo(const std::string& base, const CompanyMeResponse& company,
                                         std::string_view api_key, const std::filesystem::path& data_dir,
                                         const WsClientOptions& options) {
  auto answer = company_get(base + "/companies/" + company_percent_encode(company.id) + "/logo", api_key, options);
  if (!answer) return std::unexpected(types::AppError::General("GET logo: " + answer.error().text()));
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(types::AppError::General("GET logo HTTP " + company_status_text(answer->status)));
  // The type sent with the image itself takes precedence; the one in the profile is used when the
  // header is missing or holds other characters.
  const std::string content_type = answer->content_type && visible_header_text(*answer->content_type)
                                       ? *answer->content_type
                                       : company.logo_content_type;
  if (!plain_file_name(company.id))
    return std::unexpected(types::AppError::General("Logo file name: the company id is not a plain name"));
  const auto folder = data_dir / "logos";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(types::AppError::General("Create logos dir: " + ec.message()));
  // Id "c1", version 3 and "image/png" give "c1_v3.png".
  const std::string file_name = fmt::format("{}_v{}.{}", company.id, company.version, logo_extension(content_type));
  const std::string prefix = company.id + "_v";
  // Uses the error_code forms, so a listing error ends the loop without an exception and the new
  // logo is still written.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The "_v" in the prefix separates similar ids: "c1_v" matches "c1_v2.png" but not
    // "c10_v2.png". Comparing the whole name also catches the same version under another
    // extension, such as "c1_v3.jpg".
    if (name.starts_with(prefix) && name != file_name) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
  const auto path = folder / file_name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(answer->body.data(), static_cast<std::streamsize>(answer->body.size()));
  out.close();
  // One test after close covers opening, writing and flushing, because a failure in an earlier
  // step stays set in the stream state.
  if (!out) return std::unexpected(types::AppError::General("Write logo: cannot write " + path.string()));
  return path.string();
}

// Maps an empty server text to "no value", so in pull_company_config a field emptied on the server
// also clears the stored one.
std::optional<std::string> non_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::string http_base_from_ws_url(std::string_view ws_url) {
  std::string url(ws_url);
  if (const auto at = url.find("wss://"); at != std::string::npos)
    url.replace(at, 6, "https://");
  else if (const auto plain = url.find("ws://"); plain != std::string::npos)
    url.replace(plain, 5, "http://");
  const auto trim_slashes = [&] {
    while (!url.empty() && url.back() == '/') url.pop_back();
  };
  trim_slashes();
  while (url.ends_with("/ws/sync")) url.resize(url.size() - 8);
  trim_slashes();
  return url;
}

// Compares the whole text exactly, so a type with parameters, such as "image/png; q=1", gives
// "bin".
std::string_view logo_extension(std::string_view content_type) {
  if (content_type == "image/png") return "png";
  if (content_type == "image/jpeg" || content_type == "image/jpg") return "jpg";
  return "bin";
}

types::Result<void> pull_company_config(std::string_view ws_url, std::string_view api_key,
                                        const sync::DeviceSettings& settings, const std::filesystem::path& data_dir,
                                        const WsClientOptions& options) {
  const auto log = logging::logger(sync::kEngineTarget);
  const std::string base = http_base_from_ws_url(ws_url);
  auto answer = company_get(base + "/companies/me", api_key, options);
  if (!answer) return std::unexpected(types::AppError::General("GET /companies/me: " + answer.error().text()));
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(types::AppError::General(
        fmt::format("GET /companies/me HTTP {}: {}", company_status_text(answer->status), answer->body)));
  auto company = types::read_json_text<CompanyMeResponse>(answer->body);
  if (!company) return std::unexpected(types::AppError::General("Parse /companies/me: " + company.error().message));
  log->info("📥 Pulled company config: id={} name={} version={} has_logo={}", company->id, company->name,
            company->version, company->has_logo_data);
  // Stays empty when the download fails, which the assignment of logo_path further down relies on.
  std::optional<std::string> logo_path;
  if (company->has_logo_data) {
    auto logo = download_logo(base, *company, api_key, data_dir, options);
    if (logo)
      logo_path = std::move(*logo);
    else
      log->warn("Logo download failed (continuing without): {}", logo.error().text());
  }
  // Loaded after both requests, so no network wait lies between reading the row and saving it, and
  // changes stored meanwhile are picked up.
  auto config = settings.load();
  if (!config) return std::unexpected(types::AppError::General("Read device_config: " + config.error().text()));
  auto& c = *config;
  c.company_id = company->id;
  c.company_name = non_empty(company->name);
  c.company_tax_code = non_empty(company->tax_code);
  c.company_address = non_empty(company->address);
  c.company_phone = non_empty(company->phone);
  c.company_email = non_empty(company->email);
  c.company_website = non_empty(company->website);
  c.receipt_footer = non_empty(company->receipt_footer);
  c.receipt_template_58mm = non_empty(company->receipt_template_58mm);
  c.receipt_template_80mm = non_empty(company->receipt_template_80mm);
  c.label_template = non_empty(company->label_template);
  c.qr_code_url = non_empty(company->qr_code_url);
  c.income_price_edit_allowed = company->income_price_edit_allowed;
  c.income_backdate_allowed = company->income_backdate_allowed;
  c.income_backdate_max_days = company->income_backdate_max_days;
  // These two are defaults only: a value already stored on the device is kept, and the server's
  // fills an absent or empty one. The fields above are overwritten on each pull.
  if (!c.csms_url || c.csms_url->empty()) c.csms_url = non_empty(company->default_csms_url);
  if (!c.csms_api_key || c.csms_api_key->empty()) c.csms_api_key = non_empty(company->default_csms_api_key);
  // Three cases: no logo on the server clears the path, a downloaded one replaces it, and a failed
  // download leaves the stored path as it is.
  if (!company->has_logo_data)
    c.logo_path.reset();
  else if (logo_path)
    c.logo_path = std::move(logo_path);
  if (auto saved = settings.save(c); !saved)
    return std::unexpected(types::AppError::General("Save device_config: " + saved.error().text()));
  log->info("✅ Company config applied to device_config");
  return {};
}

}  // namespace dorvant::sync_ws
