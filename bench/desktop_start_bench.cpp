// The desktop program under a virtual X server, from process start to the first settled frame on
// the screen:
//   - floor: the minimal GTK + WebKitGTK program (bench_desktop_floor_window: a window, a web
//     view, a static page served from memory);
//   - shell: the program's own window showing a static page from the same packed assets
//     (DORVANT_TEST_PAGE=floor: the front end's page head and stylesheet, no script of the
//     front end, no core), which shows what the shell costs beyond the minimal program;
//   - login: the real start to the login screen, on a data folder already migrated and seeded by
//     a first start, with no test hooks (as the station starts);
// all measured in the same run, alternating; medians of each, `ratio` = login / floor (also
// printed as the ratio line after the table).
//
// Every start is timed by the same clock: the display's own pixels, read from the X server
// (screen_watch.hpp). A start's time is that of the first frame from which the screen no longer
// changes, once it has held still for kQuietMs and shows what that start is expected to show:
// the frame the same page settled on in a warm-up start, where the page confirmed it (the
// minimal program's paint message; the program's page text through the test hooks).
// `floor_mark_ms` is the minimal program's own paint message, beside the screen's clock for
// comparison (the page's clock, which does not see the frames after its mark).
//
// The program is found through DORVANT_PROGRAM, else beside this program's folder, the minimal
// program beside this one; Xvfb at /usr/bin/Xvfb.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "desktop/raster_choice.hpp"
#include "screen_watch.hpp"
#include "tests/tools/support/child_process.hpp"

namespace {

using dorvant::bench::Frame;
using dorvant::bench::Pixels;
using dorvant::bench::pixels_apart;
using dorvant::bench::ScreenWatch;
using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using namespace std::chrono_literals;

// How long the screen holds still before its frame counts as settled.
constexpr double kQuietMs = 1000;
// The most pixels a settled frame may differ from the warm-up's frame of the same page (a text
// caret's blink, say); a page still without its text or styles differs by far more.
constexpr std::size_t kMatchPixels = 64;

std::string program_path() {
  if (const char* env = std::getenv("DORVANT_PROGRAM")) return env;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dorvant").string();
}

std::string floor_window_path() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_desktop_floor_window").string();
}

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// The first frame from which the screen stays within kMatchPixels of its last frame; none
// before any frame came.
std::optional<Frame> settled_frame(const std::vector<Frame>& frames) {
  if (frames.empty()) return std::nullopt;
  const Pixels& last = *frames.back().pixels;
  std::size_t first = frames.size() - 1;
  while (first > 0 && pixels_apart(*frames[first - 1].pixels, last) <= kMatchPixels) --first;
  return Frame{frames[first].at_ms, frames.back().pixels};
}

struct Station {
  TempDir dir;
  std::unique_ptr<ChildProcess> xvfb;
  std::string display;
  std::map<std::string, std::string> env;
  std::unique_ptr<ScreenWatch> screen;

  Station() {
    xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                                                   "1280x800x24", "-nolisten", "tcp"});
    auto line = xvfb->read_line(30s);
    if (!line) return;
    display = ":" + *line;
    env = {{"DISPLAY", display},
           {"HOME", make_dir(dir, "home").string()},
           {"XDG_DATA_HOME", make_dir(dir, "data").string()},
           {"XDG_RUNTIME_DIR", make_dir(dir, "runtime").string()},
           {"XDG_CONFIG_HOME", make_dir(dir, "config").string()},
           {"XDG_CACHE_HOME", make_dir(dir, "cache").string()},
           {"DORVANT_ADMIN_PASSWORD", "bench-Admin-1"},
           {"DORVANT_OPERATOR_PASSWORD", "bench-Operator-1"},
           {"DORVANT_LOG", "error"},
           {"WAYLAND_DISPLAY", ""},
           {"GDK_BACKEND", "x11"},
           {"NO_COLOR", "1"}};
    // The minimal program draws the way the program chooses to draw on this machine (on one without
    // a graphics device, by the processor, with GTK's GL off): the choice goes into this
    // process's environment, which both inherit.
    dorvant::desktop::apply_raster_choice();
    screen = std::make_unique<ScreenWatch>(display);
    if (!screen->ready()) display.clear();
  }
  ~Station() {
    screen.reset();
    if (xvfb) ::kill(xvfb->pid(), SIGTERM);
  }

  // Reads the child's output (which also paces the wait) until the screen has settled on a frame
  // that matches `expected` (any frame when none is given) and held it for kQuietMs; that
  // frame, none when it did not come in time.
  std::optional<Frame> await_settled(ChildProcess& child, const Pixels* expected) {
    const double deadline = now_ms() + 120'000;
    while (now_ms() < deadline) {
      child.read_line(20ms);
      auto settled = settled_frame(screen->frames());
      if (!settled || now_ms() - settled->at_ms < kQuietMs) continue;
      if (!expected || pixels_apart(*settled->pixels, *expected) <= kMatchPixels) return settled;
    }
    return std::nullopt;
  }

  struct Start {
    double screen = -1;  // process start to the settled frame; negative when it did not come
    std::shared_ptr<const Pixels> frame;
  };

  // One start of the program on page `page` (empty: the front end). With `expected`, it runs as
  // the station runs and is timed to the screen settling on that frame; without, it runs with
  // the test hooks, waits for the page to show `text` and takes the frame it settles on.
  Start start_program(const std::string& page, std::string_view text, const Pixels* expected) {
    auto run_env = env;
    run_env["DORVANT_TEST_PAGE"] = page;
    run_env["DORVANT_TEST_HOOKS"] = expected && page.empty() ? "" : "1";
    screen->start();
    const double started = now_ms();
    ChildProcess app({program_path()}, run_env);
    Start result;
    bool shown = expected != nullptr;
    if (!shown) {
      shown = app.wait_for(
                     [&](const std::string& l) {
                       return l.starts_with("[TEST] page main:") && l.find(text) != std::string::npos;
                     },
                     120s)
                  .has_value();
    }
    if (shown) {
      if (auto settled = await_settled(app, expected)) result = {settled->at_ms - started, settled->pixels};
    }
    screen->stop();
    ::kill(app.pid(), SIGTERM);
    if (!app.wait_exit(30s)) ::kill(app.pid(), SIGKILL);
    app.wait_exit(10s);
    return result;
  }

  // One start of the minimal program: `mark` its own paint message, negative when it did not
  // come.
  Start start_floor_window(const Pixels* expected, double& mark) {
    screen->start();
    const double started = now_ms();
    ChildProcess floor({floor_window_path()}, env);
    static const std::regex painted(R"(^painted ([0-9.]+))");
    std::smatch m;
    Start result;
    mark = -1;
    auto line = floor.wait_for([&](const std::string& l) { return std::regex_search(l, m, painted); }, 120s);
    if (line && std::regex_search(*line, m, painted)) {
      mark = std::stod(m[1]) - started;
      if (auto settled = await_settled(floor, expected)) result = {settled->at_ms - started, settled->pixels};
    }
    screen->stop();
    ::kill(floor.pid(), SIGTERM);
    if (!floor.wait_exit(30s)) ::kill(floor.pid(), SIGKILL);
    floor.wait_exit(10s);
    return result;
  }
};

// The medians' ratio, printed after the table like the other benches' ratios.
double g_login_over_floor = -1;

constexpr std::string_view kLoginText = "Вход в систему";

void BM_DesktopStartAgainstFloor(benchmark::State& state) {
  Station station;
  if (station.display.empty()) {
    state.SkipWithError("Xvfb did not start, or its screen cannot be read");
    return;
  }
  // The first start migrates and seeds the data folder; the web process caches warm up too. The
  // second of each page gives the frame it settles on.
  double mark = -1;
  auto first = station.start_program("", kLoginText, nullptr);
  auto login_ref = station.start_program("", kLoginText, nullptr);
  auto shell_ref = station.start_program("floor", kLoginText, nullptr);
  if (!first.frame || !login_ref.frame || !shell_ref.frame) {
    state.SkipWithError("the program did not show its page (is it built with the front end?)");
    return;
  }
  auto floor_ref = station.start_floor_window(nullptr, mark);
  if (!floor_ref.frame) {
    state.SkipWithError("the minimal program did not show its page");
    return;
  }
  double floor_total = 0, login_total = 0;
  std::vector<double> floors, floor_marks, shells, logins;
  for (auto _ : state) {
    const auto floor = station.start_floor_window(floor_ref.frame.get(), mark);
    const auto shell = station.start_program("floor", kLoginText, shell_ref.frame.get());
    const auto login = station.start_program("", kLoginText, login_ref.frame.get());
    if (floor.screen < 0 || shell.screen < 0 || login.screen < 0) {
      state.SkipWithError(floor.screen < 0   ? "the minimal program's page did not settle"
                          : shell.screen < 0 ? "the shell's static page did not settle"
                                             : "the login did not settle");
      return;
    }
    floors.push_back(floor.screen);
    floor_marks.push_back(mark);
    shells.push_back(shell.screen);
    logins.push_back(login.screen);
    floor_total += floor.screen;
    login_total += login.screen;
    state.SetIterationTime(login.screen / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["floor_ms"] = median(floors);
  state.counters["floor_mark_ms"] = median(floor_marks);
  state.counters["shell_ms"] = median(shells);
  state.counters["login_ms"] = median(logins);
  state.counters["ratio"] = median(floors) > 0 ? median(logins) / median(floors) : 0;
  state.counters["shell_ratio"] = median(floors) > 0 ? median(shells) / median(floors) : 0;
  state.counters["mean_ratio"] = floor_total > 0 ? login_total / floor_total : 0;
  g_login_over_floor = median(floors) > 0 ? median(logins) / median(floors) : -1;
}
BENCHMARK(BM_DesktopStartAgainstFloor)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_login_over_floor > 0)
    std::printf("ratio desktop start = login settled on screen/minimal program settled on screen = %.2f\n",
                g_login_over_floor);
  benchmark::Shutdown();
  return 0;
}
