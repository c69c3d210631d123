#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "peers/updates/package_installer.hpp"
#include "usecases/usecases_log.hpp"
#include "usecases/updates/android_update.hpp"

namespace dorvant::usecases {
namespace {

constexpr std::string_view kInstallFailed = "установка обновления не удалась: ";

std::vector<std::string> blank_separated_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \t\n", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// The line of the installer's output that says most: apt's last error line, else its last line.
std::string telling_line(std::string_view output) {
  std::string_view last;
  std::string_view last_error;
  std::size_t at = 0;
  while (at < output.size()) {
    auto end = output.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = output.size();
    auto line = output.substr(at, end - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) last = line;
    if (line.starts_with("E: ")) last_error = line;
    at = end + 1;
  }
  return std::string(last_error.empty() ? last : last_error);
}

// pkexec's own line of why it did not run the command ("Error getting authority: …", "Error
// executing command as another user: …"), else the installer's telling line.
std::string prompt_line(std::string_view output) {
  std::string_view found;
  std::size_t at = 0;
  while (at < output.size()) {
    auto end = output.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = output.size();
    if (const auto line = output.substr(at, end - at); line.starts_with("Error ")) found = line;
    at = end + 1;
  }
  return found.empty() ? telling_line(output) : telling_line(found);
}

std::mutex g_install_running;

}  // namespace

std::vector<std::string> installer_command_from_env() {
  const char* text = std::getenv("DORVANT_UPDATE_INSTALLER");
  auto words = blank_separated_words(text != nullptr ? text : "");
  if (words.empty()) return {"pkexec", "apt-get", "install", "-y"};
  return words;
}

types::Result<void> install_desktop_update(const std::vector<std::string>& installer,
                                           const std::filesystem::path& package) {
  const std::unique_lock running(g_install_running, std::try_to_lock);
  if (!running.owns_lock())
    return std::unexpected(types::AppError::General(std::string("установка обновления уже идёт")));
  auto log = usecases_logger();
  log->info("Installing the update package {}", package.string());
  auto ran = updates::run_package_installer(installer, package);
  // The package leaves the cache whatever the installer did: a refused or failed install is
  // downloaded and verified again by the next attempt.
  std::error_code ec;
  std::filesystem::remove(package, ec);
  if (!ran) {
    log->warn("The update installer could not start: {}", ran.error());
    return std::unexpected(types::AppError::General(std::string(kInstallFailed) + "не удалось запустить " +
                                                    ran.error() + "; ничего не установлено"));
  }
  if (ran->exit_code == 0) {
    log->info("The update package is installed");
    return {};
  }
  const std::string said = telling_line(ran->output);
  log->warn("The update installer ended with {} {}: {}", ran->signal != 0 ? "signal" : "code",
            ran->signal != 0 ? ran->signal : ran->exit_code, said);
  // pkexec ends with 126 when the operator dismissed its prompt and 127 when the authorisation
  // was refused ("Not authorized") or could not be asked at all (no authority to ask, no
  // authentication agent): then its own line says why.
  if (std::filesystem::path(installer.front()).filename() == "pkexec" &&
      (ran->exit_code == 126 || ran->exit_code == 127)) {
    if (ran->exit_code == 127 && ran->output.find("Not authorized") == std::string::npos) {
      const std::string why = prompt_line(ran->output);
      return std::unexpected(
          types::AppError::General("установка обновления отменена: система не смогла запросить пароль администратора" +
                                   (why.empty() ? std::string() : " (" + why + ")") + "; ничего не установлено"));
    }
    return std::unexpected(types::AppError::General(
        std::string("установка обновления отменена: пароль администратора не введён или не принят; ничего не "
                    "установлено")));
  }
  std::string text = std::string(kInstallFailed) + installer.front() +
                     (ran->signal != 0 ? " прерван сигналом " + std::to_string(ran->signal)
                                       : " завершился с кодом " + std::to_string(ran->exit_code));
  if (!said.empty()) text += ": " + said;
  return std::unexpected(types::AppError::General(text));
}

}  // namespace dorvant::usecases
