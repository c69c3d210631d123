// The desktop program under a virtual X server, from process start to the first painted frame:
//   - floor: the minimal GTK + WebKitGTK program (bench_desktop_floor_window: a window, a web
//     view, a static page served from memory), which prints when its page has painted;
//   - shell: the program's own window painting a static page from the same packed assets
//     (DORVANT_TEST_PAGE=floor: the front end's page head and stylesheet, no script of the
//     front end, no core), which shows what the shell costs beyond the minimal program;
//   - login: the real start to the login screen painted, on a data folder already migrated
//     and seeded by a first start;
// all measured in the same run, alternating; medians of each, `ratio` = login / floor (also
// printed as the ratio line after the table), and `*_origin_ms` the part before the page's
// navigation began. The program is found through DORVANT_PROGRAM, else beside this program's
// folder, the minimal program beside this one; Xvfb at /usr/bin/Xvfb. The program's paint time
// is the page's own mark (`data-login-painted`, milliseconds after the page's time origin) read
// through the test hooks.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "tests/tools/support/child_process.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using namespace std::chrono_literals;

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

// Reads the page's paint mark and time origin into the page text, where the hooks echo it; the
// mark is set two animation frames after the login mounts, which a loaded machine can hold back
// for seconds, so it is awaited for up to 30 s.
constexpr const char* kReadMark =
    "eval main (() => { let n = 0; const show = () => { const v = document.documentElement.dataset.loginPainted; "
    "if (!v && n++ < 600) { setTimeout(show, 50); return; } const d = document.createElement('div'); "
    "d.textContent = 'perf:' + (v || -1) + ':' + performance.timeOrigin; document.body.appendChild(d); }; "
    "show(); })()";

struct Station {
  TempDir dir;
  std::unique_ptr<ChildProcess> xvfb;
  std::string display;
  std::map<std::string, std::string> env;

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
           {"DORVANT_TEST_HOOKS", "1"},
           {"DORVANT_ADMIN_PASSWORD", "bench-Admin-1"},
           {"DORVANT_OPERATOR_PASSWORD", "bench-Operator-1"},
           {"DORVANT_LOG", "error"},
           {"WAYLAND_DISPLAY", ""},
           {"GDK_BACKEND", "x11"},
           {"NO_COLOR", "1"}};
  }
  ~Station() {
    if (xvfb) ::kill(xvfb->pid(), SIGTERM);
  }

  struct Start {
    double paint = -1;   // process start to the painted frame; negative when it did not come
    double origin = -1;  // process start to the page's time origin (its navigation began)
  };

  // One start of the page `page`, whose text shows `text`.
  Start start_to_paint(const std::string& page, std::string_view text) {
    auto run_env = env;
    run_env["DORVANT_TEST_PAGE"] = page;
    const double started = now_ms();
    ChildProcess app({program_path()}, run_env);
    Start result;
    auto shown = app.wait_for(
        [&](const std::string& l) { return l.starts_with("[TEST] page main:") && l.find(text) != std::string::npos; },
        120s);
    if (shown) {
      app.write_line(kReadMark);
      static const std::regex mark(R"(perf:(-?[0-9.]+):([0-9.]+))");
      std::smatch m;
      auto line = app.wait_for([&](const std::string& l) { return std::regex_search(l, m, mark); }, 30s);
      if (line && std::regex_search(*line, m, mark) && std::stod(m[1]) >= 0) {
        result.origin = std::stod(m[2]) - started;
        result.paint = result.origin + std::stod(m[1]);
      }
    }
    app.write_line("close main");
    if (!app.wait_exit(30s)) ::kill(app.pid(), SIGKILL);
    app.wait_exit(10s);
    return result;
  }

  // One start of the minimal program; process start to its painted frame, negative when it did
  // not come.
  double floor_window_to_paint() {
    const double started = now_ms();
    ChildProcess floor({floor_window_path()}, env);
    static const std::regex painted(R"(^painted ([0-9.]+))");
    std::smatch m;
    double result = -1;
    auto line = floor.wait_for([&](const std::string& l) { return std::regex_search(l, m, painted); }, 120s);
    if (line && std::regex_search(*line, m, painted)) result = std::stod(m[1]) - started;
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
    state.SkipWithError("Xvfb did not start");
    return;
  }
  // The first start migrates and seeds the data folder; the web process caches warm up too.
  if (station.start_to_paint("", kLoginText).paint < 0 || station.start_to_paint("floor", kLoginText).paint < 0) {
    state.SkipWithError("the program did not paint its page (is it built with the front end?)");
    return;
  }
  if (station.floor_window_to_paint() < 0) {
    state.SkipWithError("the minimal program did not paint its page");
    return;
  }
  double floor_total = 0, login_total = 0;
  std::vector<double> floors, shells, logins, shell_origins, login_origins;
  for (auto _ : state) {
    const double floor = station.floor_window_to_paint();
    auto shell = station.start_to_paint("floor", kLoginText);
    auto login = station.start_to_paint("", kLoginText);
    if (floor < 0 || shell.paint < 0 || login.paint < 0) {
      state.SkipWithError(floor < 0         ? "the minimal program did not paint"
                          : shell.paint < 0 ? "the shell's static page did not paint"
                                            : "the login did not paint");
      return;
    }
    floors.push_back(floor);
    shells.push_back(shell.paint);
    logins.push_back(login.paint);
    shell_origins.push_back(shell.origin);
    login_origins.push_back(login.origin);
    floor_total += floor;
    login_total += login.paint;
    state.SetIterationTime(login.paint / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["floor_ms"] = median(floors);
  state.counters["shell_ms"] = median(shells);
  state.counters["login_ms"] = median(logins);
  state.counters["shell_origin_ms"] = median(shell_origins);
  state.counters["login_origin_ms"] = median(login_origins);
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
    std::printf("ratio desktop start = login painted/minimal program painted = %.2f\n", g_login_over_floor);
  benchmark::Shutdown();
  return 0;
}
