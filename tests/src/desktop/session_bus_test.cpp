/*
 * Checks whether a D-Bus session bus can be found, and that the bus variable gets a marker value
 * only when none can. A Machine builds one temporary folder with good and bad candidates, and each
 * table row picks its runtime folder and PATH from it. The first test passes these in as
 * arguments; the second puts them into the environment, which the code under test then reads
 * itself.
 */
#include "desktop/session_bus.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/scoped_env.hpp"

namespace dorvant::desktop {
namespace {

using dorvant::testing::ScopedEnv;
using dorvant::testing::TempDir;
namespace fs = std::filesystem;

// A listening-capable unix socket bound at `path`; closed (the file stays) when it goes.
struct BoundSocket {
  int fd = -1;
  explicit BoundSocket(const fs::path& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed address then keeps its closing
    // zero.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0) << path;
  }
  ~BoundSocket() { ::close(fd); }
};

// The content is the same for each file, so only the name, the place and the permissions tell a
// launcher from a plain file.
void write_file(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms);
}

// Folders: with-socket/bus a socket, with-file/bus a plain file; bin/dbus-launch executable,
// plain/dbus-launch not, dir/dbus-launch a folder.
struct Machine {
  TempDir dir;
  // Members are set up in the order declared, so `dir` is there first; the comma expression then
  // makes the folder before bind needs it. On the way out the socket is closed before `dir` goes.
  BoundSocket socket{(fs::create_directories(dir.path() / "with-socket"), dir.path() / "with-socket" / "bus")};
  Machine() {
    write_file(dir.path() / "with-file" / "bus", fs::perms::owner_read | fs::perms::owner_write);
    write_file(dir.path() / "bin" / "dbus-launch", fs::perms::owner_all);
    write_file(dir.path() / "plain" / "dbus-launch", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir.path() / "dir" / "dbus-launch");
  }
  std::string at(const std::string& name) const { return (dir.path() / name).string(); }
};

TEST(SessionBus, FindsTheRuntimeSocketOrALauncherOnThePath) {
  Machine m;
  struct Case {
    std::optional<std::string> runtime;
    std::string path;
    bool findable;
  };
  // Either find is enough: a real socket named bus in the runtime folder, or an executable
  // dbus-launch in some PATH folder. The search goes on past a file that is not executable and
  // past a folder of that name, and the empty entry in "::" yields no launcher.
  const Case cases[] = {
      {m.at("with-socket"), "", true},
      {m.at("with-file"), "", false},
      {std::nullopt, "", false},
      {m.at("absent"), m.at("nothing"), false},
      {std::nullopt, m.at("bin"), true},
      {std::nullopt, m.at("plain") + ":" + m.at("dir") + ":" + m.at("bin"), true},
      {std::nullopt, m.at("plain") + ":" + m.at("dir"), false},
      {m.at("with-file"), m.at("plain") + "::" + m.at("absent"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("runtime " + c.runtime.value_or("(unset)") + ", PATH " + c.path);
    const auto runtime = c.runtime ? std::optional<fs::path>(*c.runtime) : std::nullopt;
    EXPECT_EQ(session_bus_findable(runtime, c.path), c.findable);
  }
}

TEST(SessionBus, NamesNoBusOnlyWhenNoneCanBeFound) {
  Machine m;
  struct Case {
    std::optional<std::string> address;  // DBUS_SESSION_BUS_ADDRESS before
    std::string runtime;
    std::string path;
    std::optional<std::string> after;
  };
  // Only the first row has no address, no socket and no launcher, so only it gets the marker. The
  // last row's address is set but empty, which counts as set and stays empty.
  const Case cases[] = {
      {std::nullopt, m.at("with-file"), m.at("plain"), std::string(kNoSessionBus)},
      {std::nullopt, m.at("with-socket"), m.at("plain"), std::nullopt},
      {std::nullopt, m.at("with-file"), m.at("bin"), std::nullopt},
      {std::string("unix:path=/run/user/1000/bus"), m.at("with-file"), m.at("plain"),
       std::string("unix:path=/run/user/1000/bus")},
      {std::string(), m.at("with-file"), m.at("plain"), std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address " + c.address.value_or("(unset)") + ", runtime " + c.runtime + ", PATH " + c.path);
    ScopedEnv address(kSessionBusVariable, c.address);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    ScopedEnv path("PATH", c.path);
    // The return value must be true exactly when the marker was written.
    EXPECT_EQ(mark_missing_session_bus(), c.after == std::optional<std::string>(kNoSessionBus));
    const char* now = std::getenv(kSessionBusVariable);
    EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after);
  }
}

}  // namespace
}  // namespace dorvant::desktop
