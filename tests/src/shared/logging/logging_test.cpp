/*
 * Covers the log from the filter text down to the bytes in the day's file. The first tests call
 * the filter, the line format and the escaping directly; the later ones install a log into a
 * temporary folder, write through named loggers, flush, and read the file back. The flush must
 * come before the read, or lines may still be in a buffer. Installing a log acts on the whole
 * process, so a test that logs installs its own first.
 */
#include "shared/logging/logging.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/file_text.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::logging {
namespace {

using namespace std::chrono;
using dorvant::testing::TempDir;

// An absent value means the variable is not set and selects the default filter; an empty string is
// a filter that lets nothing through.
struct FilterCase {
  std::optional<std::string> value;
  std::string target;
  LogLevel level;
  bool passes;
};

// A target is matched by its leading characters, not by whole "::" parts: the default directive
// for "dorvant" also covers "dorvant_lib". One bad directive discards the whole text, so
// "info,x=verbose" behaves like the default and not like "info".
TEST(LogFilterTest, DefaultAndParsedFilters) {
  const std::vector<FilterCase> cases = {
      // unset: error of every target, debug and above of the program's own targets
      {std::nullopt, "dorvant_lib", LogLevel::Debug, true},
      {std::nullopt, "dorvant_lib::shared::ctx", LogLevel::Info, true},
      {std::nullopt, "dorvant_lib", LogLevel::Trace, false},
      {std::nullopt, "hyper::client", LogLevel::Error, true},
      {std::nullopt, "hyper::client", LogLevel::Warn, false},
      {std::nullopt, "hyper::client", LogLevel::Info, false},
      // a level alone
      {"warn", "dorvant_lib", LogLevel::Debug, false},
      {"warn", "dorvant_lib", LogLevel::Warn, true},
      {"warn", "other", LogLevel::Error, true},
      {"WARN", "other", LogLevel::Warn, true},
      // invalid: the default filter
      {"dorvant=loud", "dorvant_lib", LogLevel::Debug, true},
      {"dorvant=loud", "other", LogLevel::Info, false},
      {"info,x=verbose", "dorvant_lib", LogLevel::Debug, true},
      // empty: nothing at all
      {"", "dorvant_lib", LogLevel::Error, false},
      {",,", "other", LogLevel::Error, false},
      // targets: the longest matching prefix decides
      {"info,dorvant_lib::app=trace", "dorvant_lib::app::init", LogLevel::Trace, true},
      {"info,dorvant_lib::app=trace", "dorvant_lib::shared", LogLevel::Debug, false},
      {"debug,dorvant_lib=off", "dorvant_lib::x", LogLevel::Error, false},
      {"debug,dorvant_lib=off", "other", LogLevel::Debug, true},
      {"dorvant_lib", "dorvant_lib::x", LogLevel::Trace, true},
      {"dorvant_lib", "other", LogLevel::Error, false},
      // a later directive of the same target replaces the earlier
      {"info,error", "other", LogLevel::Warn, false},
      {"x=error,x=debug", "x", LogLevel::Debug, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.value ? "\"" + *c.value + "\"" : std::string("unset")) + " " + c.target);
    const auto filter = default_log_filter(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
    EXPECT_EQ(filter.enabled(c.target, c.level), c.passes);
  }
}

// The empty target is a prefix of every name, so it sets the level for targets that no longer
// prefix matches.
TEST(LogFilterTest, DefaultFilterDirectives) {
  const auto filter = default_log_filter(std::nullopt);
  const std::vector<LogDirective> expected = {{"", LogLevel::Error}, {"dorvant", LogLevel::Debug}};
  EXPECT_EQ(filter.directives(), expected);
}

// Level names are padded on the left to five characters, which is why INFO and WARN have two
// spaces before them. The fraction has six digits: 1234 microseconds print as .001234. The file
// name carries the UTC day, so the last second of a day still belongs to that day's file.
TEST(LogLineTest, FormatAndFileName) {
  const auto t = sys_days{year{2026} / 3 / 1} + hours{10} + minutes{20} + seconds{30} + microseconds{1234};
  EXPECT_EQ(format_log_line(t, LogLevel::Info, "dorvant_lib::app", "Logging initialized", false),
            "2026-03-01T10:20:30.001234Z  INFO dorvant_lib::app: Logging initialized");
  EXPECT_EQ(format_log_line(t, LogLevel::Error, "x", "boom", false), "2026-03-01T10:20:30.001234Z ERROR x: boom");
  EXPECT_EQ(format_log_line(t, LogLevel::Trace, "x", "m", false), "2026-03-01T10:20:30.001234Z TRACE x: m");
  EXPECT_EQ(format_log_line(t, LogLevel::Warn, "x", "m", false), "2026-03-01T10:20:30.001234Z  WARN x: m");
  EXPECT_EQ(format_log_line(t, LogLevel::Debug, "x", "m", true),
            "\x1b[2m2026-03-01T10:20:30.001234Z\x1b[0m \x1b[34mDEBUG\x1b[0m \x1b[2mx:\x1b[0m m");
  EXPECT_EQ(log_file_name(t), "app.log.2026-03-01");
  EXPECT_EQ(log_file_name(sys_days{year{2026} / 2 / 28} + hours{23} + minutes{59} + seconds{59}), "app.log.2026-02-28");
}

using testing::file_text;

// States which of three lines must reach the file: the debug line that init_logging() writes
// itself, and an info and an error line from a target outside the program.
struct InstallCase {
  std::optional<std::string> filter;
  bool initialized_logged;
  bool platform_info_logged;
  bool platform_error_logged;
};

TEST(LoggingTest, InstalledLogWritesTheDaysFileByFilter) {
  const std::vector<InstallCase> cases = {
      {std::nullopt, true, false, true},
      {"warn", false, false, true},
      {"dorvant=loud", true, false, true},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter ? "\"" + *c.filter + "\"" : std::string("unset"));
    TempDir dir;
    const auto logs = dir.path() / "Dorvant" / "logs";
    init_logging(LoggingOptions{logs, c.filter, false, false});
    logger("tao::platform")->info("platform info");
    logger("tao::platform")->error("platform error");
    flush_logs();
    const auto file = logs / log_file_name(system_clock::now());
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string text = file_text(file);
    EXPECT_EQ(text.find(" DEBUG dorvant_lib: Logging initialized\n") != std::string::npos, c.initialized_logged);
    EXPECT_EQ(text.find("  INFO tao::platform: platform info\n") != std::string::npos, c.platform_info_logged);
    EXPECT_EQ(text.find(" ERROR tao::platform: platform error\n") != std::string::npos, c.platform_error_logged);
    // Only the empty filter goes on to the last check: the file must exist, as asserted above, and
    // yet hold nothing.
    if (!c.filter || !c.filter->empty()) continue;
    EXPECT_EQ(text, "");
  }
}

TEST(LoggingTest, RestartAppendsToTheSameDay) {
  TempDir dir;
  init_logging(LoggingOptions{dir.path(), std::nullopt, false, false});
  logger("dorvant_lib::a")->info("first");
  // Installs the log again in the same process and folder, as a new start would. The file must be
  // continued, not truncated.
  init_logging(LoggingOptions{dir.path(), std::nullopt, false, false});
  logger("dorvant_lib::a")->info("second");
  flush_logs();
  const std::string text = file_text(dir.path() / log_file_name(system_clock::now()));
  // If "first" were missing, its position would be npos, which is less than nothing, and this
  // would fail. A missing "second" would pass here, so the next line checks for it.
  EXPECT_LT(text.find("first"), text.find("second"));
  EXPECT_NE(text.find("second"), std::string::npos);
}

// Control characters become visible escapes, while other text, including letters beyond ASCII,
// stays as it is. U+009B is a control character although it takes two bytes, and U+00A0 lies just
// past that range and is kept. A backslash is not doubled, so the result cannot be turned back
// into the input with certainty.
TEST(LogLineTest, ControlCharactersAreWrittenOut) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The literal after \x9b is split because a hex escape takes in every hex digit that follows,
  // and the 2 would become part of it. The NUL row passes its length for the same reason as any
  // text with a NUL inside: the bare literal would end there.
  const Case cases[] = {
      {"plain text, кириллица ✅", "plain text, кириллица ✅"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u{9b}2J"},
      {"nbsp\xc2\xa0kept", "nbsp\xc2\xa0kept"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_control(c.in), c.out) << c.in;
}

// A name with a line feed must not put a line of its own into the log: before, this one
// wrote a whole "[ACTION] delete_user_permanent" line as if the administrator had sent it.
TEST(LoggingTest, ALoggedValueCannotForgeALine) {
  TempDir dir;
  // Colour is switched on here, so the file mixes the writer's own escape sequences with the
  // escaped ones from the logged name.
  init_logging(LoggingOptions{dir.path(), std::nullopt, true, false});
  const std::string name =
      "bob\n2026-03-01T10:20:30.001234Z  INFO dorvant_lib::adapters::ipc: [ACTION] delete_user_permanent | "
      "user: admin [Administrator]\x1b]0;title\x07";
  logger("dorvant_lib::adapters::ipc")->info("[ACTION] login | attempt for user: {}", name);
  // The target is text in the line too, so a line feed in it must be escaped just like one in the
  // message.
  logger("dorvant_lib::x::\n")->info("target");
  flush_logs();
  const std::string text = file_text(dir.path() / log_file_name(system_clock::now()));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Logging initialized") == std::string::npos) lines.push_back(line);
  }
  // Two calls must give two lines; a line feed written raw would split one of them and raise the
  // count.
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_NE(lines[0].find("attempt for user: bob\\n2026-03-01T10:20:30.001234Z  INFO"), std::string::npos);
  EXPECT_NE(lines[0].find("\\x1b]0;title\\x07"), std::string::npos);
  // The bell character is a clear sign of unescaped input, because the colour sequences contain
  // none. A raw escape character would prove nothing here, since the writer adds its own.
  EXPECT_EQ(lines[0].find("\x07"), std::string::npos);
  // The colour sequences the writer adds itself stay.
  EXPECT_NE(lines[0].find("\x1b[32m"), std::string::npos);
  EXPECT_NE(lines[1].find("dorvant_lib::x::\\n"), std::string::npos);
}

// Neither folder exists beforehand, so the modes are those that init_logging() gives when it
// creates them: 0700 lets the owner enter and list, 0600 lets the owner read and write.
TEST(LoggingTest, LogFolderAndFilesAreOwnerOnly) {
  TempDir dir;
  const auto logs = dir.path() / "Dorvant" / "logs";
  init_logging(LoggingOptions{logs, std::nullopt, false, false});
  logger("dorvant_lib::a")->info("line");
  flush_logs();
  struct stat st {};
  for (const auto& [path, mode] :
       {std::pair{dir.path() / "Dorvant", 0700u}, {logs, 0700u}, {logs / log_file_name(system_clock::now()), 0600u}}) {
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
  }
}

// The entry is planted under the day's name before the log is installed. Following the link would
// add log lines to the victim file; opening a FIFO for writing waits until some reader opens it,
// so in that round the test also depends on init_logging() returning at all.
TEST(LoggingTest, ALinkOrFifoInPlaceOfTheDaysFileIsNotWrittenThrough) {
  const auto day = log_file_name(system_clock::now());
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "link");
    TempDir dir;
    const auto logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "untouched";
    if (fifo) {
      ASSERT_EQ(::mkfifo((logs / day).c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(victim, logs / day);
    }
    init_logging(LoggingOptions{logs, std::nullopt, false, false});  // would block on a FIFO
    logger("dorvant_lib::a")->info("line");
    flush_logs();
    EXPECT_EQ(file_text(victim), "untouched");
  }
}

// A capture may begin and end while other threads log (a test reads what a running station
// logged): it takes its own target's lines only, and neither its start nor its end disturbs a
// logging thread.
TEST(LoggingTest, ACaptureComesAndGoesWhileOtherThreadsLog) {
  TempDir dir;
  init_logging(LoggingOptions{dir.path() / "logs", "", false, false});
  // The installed filter is empty and passes nothing, so this target is opened by hand. Its
  // threads then really log next to the capture, which must not pick their lines up.
  logger("dorvant_test::tap::other")->set_level(spdlog::level::trace);
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it; the stop flag is shared
    // by reference. Threads 0 and 2 write to the captured target, 1 and 3 to the other.
    loggers.emplace_back([&, t] {
      const auto log = logger(t % 2 == 0 ? "dorvant_test::tap::busy" : "dorvant_test::tap::other");
      while (!stop.load()) {
        log->info("line of thread {}", t);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  // Starts and ends a capture 300 times while the four threads keep logging, so that both moments
  // fall at many different points of their work.
  for (int i = 0; i < 300; ++i) {
    dorvant::testing::LogLines capture("dorvant_test::tap::busy", 4);
    std::this_thread::yield();
  }
  {
    // Waits for ten lines before looking, so the check below cannot pass on an empty list. Any
    // line from thread 1 or 3 would show that the capture took in a foreign target.
    dorvant::testing::LogLines capture("dorvant_test::tap::busy", 50);
    while (capture.lines().size() < 10) std::this_thread::yield();
    for (const auto& line : capture.lines()) {
      EXPECT_TRUE(line == "info line of thread 0" || line == "info line of thread 2") << line;
    }
  }
  // The flag must be set before the joins, or the loops would never end. The joins are needed as
  // well: destroying a thread that is still joinable terminates the program.
  stop = true;
  for (auto& t : loggers) t.join();
}

// The two blocks restore their variables before the next one starts, so the settings do not mix.
// An unset filter must arrive as no value, not as an empty text, because the empty text would
// silence the log. An empty NO_COLOR counts as not set, and colour stays on.
TEST(LoggingTest, OptionsFromEnvironment) {
  TempDir dir;
  dorvant::testing::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  {
    dorvant::testing::ScopedEnv filter("DORVANT_LOG", "warn");
    dorvant::testing::ScopedEnv no_color("NO_COLOR", "1");
    const auto o = logging_options_from_env();
    EXPECT_EQ(o.dir, dir.path() / "com.dorvant.station" / "logs");  // in the data folder
    EXPECT_EQ(o.filter, "warn");
    EXPECT_FALSE(o.color);
  }
  {
    dorvant::testing::ScopedEnv filter("DORVANT_LOG", std::nullopt);
    dorvant::testing::ScopedEnv no_color("NO_COLOR", "");
    const auto o = logging_options_from_env();
    EXPECT_FALSE(o.filter.has_value());
    EXPECT_TRUE(o.color);
  }
}

}  // namespace
}  // namespace dorvant::logging
