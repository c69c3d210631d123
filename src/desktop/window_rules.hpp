#pragma once
// The shell's rules about windows and second starts, apart from GTK so they can be read and
// tested on their own.

#include <string>
#include <string_view>
#include <vector>

namespace dorvant::desktop {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kMonitorWindowPrefix = "dispenser-monitor";
inline constexpr std::string_view kProductName = "Dorvant";
inline constexpr std::string_view kSecondStartTitle = "Dorvant";
inline constexpr std::string_view kSecondStartText =
    "Приложение уже запущено!\n\nНельзя открывать более одного экземпляра приложения одновременно.";

// The windows to ask to close once window `destroyed` is gone: the dispenser monitors (label
// beginning "dispenser-monitor", byte for byte) when it is exactly "main"; none otherwise.
std::vector<std::string> windows_to_close_after_destroy(std::string_view destroyed,
                                                        const std::vector<std::string>& open_labels);

// The info line of a second start: "Single instance detected: Dorvant, ["a", "b"], /cwd".
std::string second_instance_log_line(const std::vector<std::string>& args, std::string_view cwd);

}  // namespace dorvant::desktop
