/*
 * Carries out the page's file, dialog, updater and resource calls. A path call is first turned
 * into an open folder descriptor plus a relative rest, either through a grant's scope or because
 * the user chose that path in a dialog, and file operations then work below that descriptor.
 * Chosen paths, offered updates and open files live in one mutex-guarded store shared by the
 * windows; later calls name the updates and files by number. Slow updater work is handed to the
 * host when it can answer later.
 */
#include "desktop/plugin_file_calls.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <expected>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "desktop/beneath.hpp"
#include "platform/known_folders.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/utf8.hpp"
#include "usecases/updates/android_update.hpp"

namespace dorvant::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLongestPageFile = 64ULL * 1024 * 1024;  // a picture or a document

std::string file_call_json_text(std::string_view text) {
  std::string out;
  types::JsonWriter(out).string(text);
  return out;
}

commands::Reply file_call_refusal(std::string_view text) { return {false, file_call_json_text(text)}; }

std::string file_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// A file the page opened for writing, kept until the page closes it.
struct OpenFile {
  std::string window;  // the label of the window that opened it: no other may use it
  std::string path;
  FileDescriptor fd;
};

constexpr std::size_t kMostOpenFiles = 16;

// One mutex guards all the members. Updates and files draw their ids from the same counter, so an
// id names at most one of them and `close` can take either kind without being told which.
struct FileCallMemory {
  std::mutex mutex;
  std::set<std::string> chosen;  // canonical paths the user picked in a dialog
  std::map<std::uint64_t, usecases::DesktopUpdate> updates;
  std::map<std::uint64_t, OpenFile> files;
  std::uint64_t next_resource = 1;  // the ids of updates and open files, never reused
};

// Built on first use and kept until exit. The reference comes back unlocked, so callers take
// `mutex` themselves before touching a member.
FileCallMemory& file_call_memory() {
  static FileCallMemory memory;
  return memory;
}

std::string resolved(const fs::path& path) {
  std::error_code ec;
  // The weak form resolves links in the part that exists and accepts a missing tail, which a save
  // dialog needs when it names a new file. An error gives an empty string.
  auto real = fs::weakly_canonical(path, ec);
  return ec ? std::string() : real.string();
}

// Judges the text alone and touches no file: "/a/b" passes, "a/b" and "/a/../b" do not. A NUL byte
// is refused because the system calls would read the path only up to it.
bool plain_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  for (const auto& part : fs::path(std::string(path)))
    if (part == "." || part == "..") return false;
  return true;
}

bool chosen_file(const std::string& path) {
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  // The comparison is exact, so the page has to send the path just as the dialog call answered it;
  // another spelling of the same file is not found here.
  return memory.chosen.contains(path);
}

// Looks among the arguments first and then inside their `options` object, so a name at the top
// level wins over the same name in the options.
const types::Json* member(const types::Json& args, std::string_view name) {
  const types::Json* v = args.find(name);
  if (v == nullptr) {
    const types::Json* options = args.find("options");
    if (options != nullptr && options->is_object()) v = options->find(name);
  }
  return v;
}

// Missing and non-text values both give an empty string, so a caller cannot tell them from an
// empty one.
std::string text_of(const types::Json& args, std::string_view name) {
  const types::Json* v = member(args, name);
  return v != nullptr && v->is_string() ? *v->as_string() : std::string();
}

// Holds only for a JSON true; a number or the text "true" counts as unset.
bool flag(const types::Json& args, std::string_view name) {
  const types::Json* v = member(args, name);
  return v != nullptr && v->as_bool() != nullptr && *v->as_bool();
}

commands::Reply forbidden_path(const std::string& path) {
  return file_call_refusal("forbidden path: " + path + ", maybe it is not allowed on the scope?");
}

// Where a call's path leads: the trusted folder it lies in (a scope's base folder, or "/" for
// a file the user chose, whose stored path holds no link) and the rest below it, which is
// opened once below that folder's descriptor with no link followed.
struct PageTarget {
  std::string path;  // as the page named it
  FileDescriptor root;
  std::string below;
};

// The call's refusal when the path is outside its scopes, or the system's error of the folder.
std::expected<PageTarget, commands::Reply> page_target(std::string_view key, const std::vector<AclGrant>& grants,
                                                       const BaseFolders& folders, const std::string& path,
                                                       bool make_base = false) {
  if (!plain_absolute(path)) return std::unexpected(forbidden_path(path));
  fs::path base;
  std::string below;
  if (chosen_file(path)) {
    base = "/";
    // Drops the leading slash to make the path relative to "/": "/home/a/x.pdf" becomes
    // "home/a/x.pdf".
    below = path.substr(1);
  } else if (auto scoped = scoped_path(key, grants, folders, path)) {
    base = std::move(scoped->base);
    below = std::move(scoped->below);
  } else {
    return std::unexpected(forbidden_path(path));
  }
  if (make_base) {  // the scope's own folder (Downloads, say) may be missing on a new account
    std::error_code ec;
    // The error is ignored here because opening the folder just below fails in turn and reports
    // the reason.
    fs::create_directories(base, ec);
  }
  auto root = open_folder(base);
  if (!root)
    return std::unexpected(
        file_call_refusal("failed to open path: " + path + " with error: " + file_errno_text(root.error())));
  return PageTarget{path, std::move(*root), std::move(below)};
}

// The refusal of an open below the target's folder: a link on the way is outside the scope.
commands::Reply open_refusal(const PageTarget& target, int error, std::string_view what = "file") {
  if (error == ELOOP || error == EXDEV) return forbidden_path(target.path);
  return file_call_refusal("failed to open " + std::string(what) + " at path: " + target.path +
                           " with error: " + file_errno_text(error));
}

// One write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is repeated, and a count of zero ends in failure instead of looping for ever.
// Empty input succeeds without a system call.
bool write_page_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

commands::Reply page_file_exists(const PageTarget& target) {
  // O_PATH only locates the file, so a file that the program may not read still counts as
  // existing.
  auto fd = open_beneath(target.root.get(), target.below, O_PATH);
  if (fd) return {true, "true"};
  // ENOTDIR means a part of the path that should be a folder is something else, so nothing can
  // exist below it. Other errors are reported, since they do not prove absence.
  if (fd.error() == ENOENT || fd.error() == ENOTDIR) return {true, "false"};
  return open_refusal(target, fd.error());
}

commands::Reply read_page_file(const PageTarget& target) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the file type could be
  // tested below.
  auto fd = open_beneath(target.root.get(), target.below, O_RDONLY | O_NONBLOCK);
  if (!fd) return open_refusal(target, fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return open_refusal(target, errno);
  if (!S_ISREG(st.st_mode)) return file_call_refusal("not a file: " + target.path);
  if (static_cast<std::uintmax_t>(st.st_size) > kLongestPageFile)
    return file_call_refusal("the file is too large: " + target.path);
  std::string out = "[";
  // A byte takes at most three digits and a comma, and the brackets add two: two bytes of 255 need
  // "[255,255]", 9 characters of the 10 reserved.
  out.reserve(static_cast<std::size_t>(st.st_size) * 4 + 2);
  std::array<unsigned char, 65536> block{};
  bool first = true;
  std::uintmax_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd->get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return file_call_refusal("failed to read file at path: " + target.path +
                               " with error: " + file_errno_text(errno));
    if (n == 0) break;
    total += static_cast<std::uintmax_t>(n);
    // Counted again while reading, because the file may grow after `fstat` gave its size.
    if (total > kLongestPageFile) return file_call_refusal("the file is too large: " + target.path);
    for (ssize_t i = 0; i < n; ++i) {
      if (!first) out += ',';
      first = false;
      out += std::to_string(block[static_cast<std::size_t>(i)]);
    }
  }
  out += ']';
  return {true, std::move(out)};
}

// The bytes of a write: a text, or an array of byte values.
std::optional<std::string> bytes_of(const types::Json* data) {
  if (data == nullptr) return std::nullopt;
  // Text is taken as its bytes, without decoding numbers or escapes again.
  if (data->is_string()) return *data->as_string();
  const auto* items = data->as_array();
  if (items == nullptr) return std::nullopt;
  std::string out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    auto value = item.as_u64();
    // One item that is not an integer from 0 to 255 refuses the whole write: [72,105] gives "Hi",
    // [72,256] gives nothing. An empty array is valid and yields zero bytes, which is not the same
    // as no data.
    if (!value || *value > 255) return std::nullopt;
    out += static_cast<char>(*value);
  }
  return out;
}

// Opens (or creates) the regular file for writing; truncated only once it is known to be one.
std::expected<FileDescriptor, commands::Reply> open_page_file_for_writing(const PageTarget& target, int flags,
                                                                          bool truncate) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no reader. The mode applies only to
  // a file created here, and the process's umask narrows it.
  auto fd = open_beneath(target.root.get(), target.below, O_WRONLY | O_NONBLOCK | flags, 0666);
  if (!fd) {
    if (fd.error() == EEXIST) return std::unexpected(file_call_refusal("the file already exists: " + target.path));
    if (fd.error() == ENOENT)
      return std::unexpected(
          file_call_refusal("failed to open file at path: " + target.path + " with error: no such file"));
    return std::unexpected(open_refusal(target, fd.error()));
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(open_refusal(target, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(file_call_refusal("not a file: " + target.path));
  if (truncate && ::ftruncate(fd->get(), 0) != 0) return std::unexpected(open_refusal(target, errno));
  // Non-blocking mode was wanted only for the open. It is cleared so that later writes wait as
  // usual instead of failing with EAGAIN.
  const int status = ::fcntl(fd->get(), F_GETFL);
  if (status >= 0) ::fcntl(fd->get(), F_SETFL, status & ~O_NONBLOCK);
  return std::move(*fd);
}

commands::Reply write_page_file(const PageTarget& target, const std::string& bytes) {
  auto fd = open_page_file_for_writing(target, O_CREAT, true);
  if (!fd) return fd.error();
  // Closing is part of the test because some file systems report a failed write only then.
  // `release` gives up the descriptor first, so it is not closed a second time when `fd` goes out
  // of scope.
  if (!write_page_bytes(fd->get(), bytes) || ::close(fd->release()) != 0)
    return file_call_refusal("failed to write file at path: " + target.path);
  return {true, "null"};
}

// The entries of a folder, by name: {name, isDirectory, isFile, isSymlink}.
commands::Reply read_page_dir(const PageTarget& target) {
  auto fd = open_beneath(target.root.get(), target.below, O_RDONLY | O_DIRECTORY);
  if (!fd) return open_refusal(target, fd.error(), "directory");
  DIR* dir = ::fdopendir(fd->get());
  if (dir == nullptr) return open_refusal(target, errno, "directory");
  // From here the stream owns the descriptor and `closedir` will close it. Releasing earlier would
  // leak it when `fdopendir` fails.
  fd->release();
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> owned(dir);
  struct Entry {
    std::string name;
    mode_t type = 0;
  };
  std::vector<Entry> entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat st {};
    // The entry itself is examined, so a link is reported as a link and not as what it points to.
    // If the entry cannot be examined, for instance because it was just deleted, the type is 0 and
    // all three flags come out false.
    const mode_t type = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & S_IFMT : 0;
    entries.push_back({std::string(name), type});
  }
  // `readdir` gives no particular order; sorting by the raw name makes the answer repeatable.
  std::ranges::sort(entries, {}, &Entry::name);
  std::string out;
  types::JsonWriter w(out);
  out += '[';
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += ',';
    first = false;
    w.begin_object();
    w.key("name");
    // File names may hold any bytes, while JSON text must be valid UTF-8.
    w.string(types::utf8_or_replaced(entry.name));
    w.key("isDirectory");
    w.boolean(entry.type == S_IFDIR);
    w.key("isFile");
    w.boolean(entry.type == S_IFREG);
    w.key("isSymlink");
    w.boolean(entry.type == S_IFLNK);
    w.end_object();
  }
  out += ']';
  return {true, std::move(out)};
}

// Opens a file for writing (the only use the permission table gives a handle) and answers its id.
commands::Reply open_page_file(const PageTarget& target, const types::Json& args, std::string_view window) {
  // Asking for append is enough by itself to open for writing, and it also cancels `truncate`
  // below.
  const bool append = flag(args, "append");
  if (!flag(args, "write") && !append)
    return file_call_refusal("a file is opened here for writing only: " + target.path);
  int flags = append ? O_APPEND : 0;
  if (flag(args, "createNew")) {
    // `createNew` is tested before `create`, so it wins when both are set. O_EXCL makes the open
    // fail with EEXIST if the file is there, which becomes the "already exists" refusal.
    flags |= O_CREAT | O_EXCL;
  } else if (flag(args, "create")) {
    flags |= O_CREAT;
  }
  {
    auto& memory = file_call_memory();
    const std::lock_guard lock(memory.mutex);
    // Tested before the open so that a full table does not create or truncate a file for nothing.
    // The lock is dropped afterwards, so the open does not hold up other calls.
    if (memory.files.size() >= kMostOpenFiles) return file_call_refusal("too many open files");
  }
  auto fd = open_page_file_for_writing(target, flags, !append && flag(args, "truncate"));
  if (!fd) return fd.error();
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  // Tested again because another call may have taken the last place while the lock was free. The
  // descriptor is moved into the table only after this test.
  if (memory.files.size() >= kMostOpenFiles) return file_call_refusal("too many open files");
  const auto id = memory.next_resource++;
  memory.files[id] = OpenFile{std::string(window), target.path, std::move(*fd)};
  return {true, std::to_string(id)};
}

// Gives nothing when `rid` is missing or is not an unsigned integer, leaving the wording of the
// refusal to the caller.
std::optional<std::uint64_t> resource_id(const types::Json& args) {
  const types::Json* rid = member(args, "rid");
  auto id = rid != nullptr ? rid->as_u64() : std::unexpected(std::monostate{});
  return id ? std::optional(*id) : std::nullopt;
}

// Writes to a file this window opened; answers the count of bytes written.
commands::Reply write_open_file(const types::Json& args, std::string_view window) {
  const auto id = resource_id(args);
  if (!id) return file_call_refusal("invalid args `rid` for command `write`");
  const auto bytes = bytes_of(member(args, "data"));
  if (!bytes) return file_call_refusal("invalid args `data` for command `write`");
  auto& memory = file_call_memory();
  // Held through the write, so the file cannot be closed or dropped by another call in the middle,
  // and two writes do not mix. Other calls that need the store wait meanwhile.
  const std::lock_guard lock(memory.mutex);
  auto it = memory.files.find(*id);
  // A file of another window gets the same answer as an unknown id, so the reply does not reveal
  // that it exists.
  if (it == memory.files.end() || it->second.window != window)
    return file_call_refusal("resource id " + std::to_string(*id) + " is invalid");
  if (!write_page_bytes(it->second.fd.get(), *bytes))
    return file_call_refusal("failed to write file at path: " + it->second.path);
  return {true, std::to_string(bytes->size())};
}

commands::Reply fs_call(std::string_view command, const PluginCall& call, const types::Json& args,
                        const std::vector<AclGrant>& grants, const PluginHost& host) {
  // Handled before the path is read, since this command names an open file by `rid` and carries no
  // path. Its path was checked when the file was opened, and the window label is compared on each
  // write.
  if (command == "write") return write_open_file(args, call.window_label);
  const std::string path = text_of(args, "path");
  if (path.empty()) return file_call_refusal("invalid args `path` for command `" + std::string(command) + "`");
  // Only a recursive mkdir may also create the scope's base folder; other commands fail if that
  // folder is missing.
  const bool recursive = command == "mkdir" && flag(args, "recursive");
  auto target = page_target(call.key, grants, host.folders, path, recursive);
  if (!target) {
    // A scope's folder that does not exist holds no file.
    if (command == "exists" && plain_absolute(path) && scope_allows_path(call.key, grants, host.folders, path))
      return {true, "false"};
    return target.error();
  }
  if (command == "exists") return page_file_exists(*target);
  if (command == "read_file") return read_page_file(*target);
  if (command == "read_dir") return read_page_dir(*target);
  if (command == "open") return open_page_file(*target, args, call.window_label);
  if (command == "mkdir") {
    auto made = make_folder_beneath(target->root.get(), target->below, recursive);
    if (made) return {true, "null"};
    if (made.error() == ELOOP || made.error() == EXDEV) return forbidden_path(path);
    return file_call_refusal(file_errno_text(made.error()));
  }
  // write_file, write_text_file
  auto bytes = bytes_of(member(args, "data"));
  // `contents` is tried when `data` is absent or cannot be turned into bytes. Both commands that
  // reach this point accept either name.
  if (!bytes) bytes = bytes_of(member(args, "contents"));
  if (!bytes) return file_call_refusal("invalid args `data` for command `" + std::string(command) + "`");
  return write_page_file(*target, *bytes);
}

commands::Reply dialog_call(std::string_view command, const types::Json& args, const PluginHost& host) {
  if (command == "open" || command == "save") {
    // A missing callback is reported before the arguments are looked at.
    if (!host.choose_file) return file_call_refusal("file dialogs are not available here");
    PluginHost::FileChoice choice;
    choice.save = command == "save";
    const types::Json* directory = member(args, "directory");
    choice.directory = directory != nullptr && directory->as_bool() != nullptr && *directory->as_bool();
    choice.title = text_of(args, "title");
    choice.default_path = text_of(args, "defaultPath");
    if (const types::Json* filters = member(args, "filters"); filters != nullptr && filters->is_array())
      for (const auto& filter : *filters->as_array())
        if (const types::Json* ext = filter.find("extensions"); ext != nullptr && ext->is_array())
          for (const auto& e : *ext->as_array())
            if (e.is_string()) choice.extensions.push_back(*e.as_string());
    auto picked = host.choose_file(choice);
    // Cancelling is a success with JSON null, which the page can tell from a chosen path.
    if (!picked) return {true, "null"};
    const auto real = resolved(*picked);
    if (real.empty()) return file_call_refusal("the chosen path cannot be used: " + *picked);
    {
      auto& memory = file_call_memory();
      const std::lock_guard lock(memory.mutex);
      // The stored text and the answered text are the same canonical path, which is what lets a
      // later file call match it exactly. The entry stays until the store is cleared and is not
      // tied to the window that asked.
      memory.chosen.insert(real);
    }
    return {true, file_call_json_text(real)};
  }
  if (!host.message) return file_call_refusal("message boxes are not available here");
  // "ask" and "confirm" are questions answered true or false; "message" answers null whatever the
  // callback returns.
  const bool question = command != "message";
  const bool yes = host.message(text_of(args, "title"), text_of(args, "message"), question);
  return {true, question ? (yes ? "true" : "false") : "null"};
}

// Describes an offer to the page; `rid` is the number it sends back to download the update or to
// drop it.
std::string desktop_update_json(std::uint64_t id, const usecases::DesktopUpdate& update) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("rid");
  w.integer(id);
  w.key("currentVersion");
  w.string(usecases::app_version());
  w.key("version");
  w.string(update.version);
  w.key("date");
  w.string(update.date);
  w.key("body");
  w.string(update.body);
  w.end_object();
  return out;
}

commands::Reply check_for_update() {
  // Three outcomes follow: an error, success with no update (JSON null), and success with an
  // offer. The store is locked only for the last, so other calls do not wait for the check.
  auto offer = usecases::check_desktop_update(usecases::update_source_from_env(), usecases::update_limits_from_env());
  if (!offer) {
    // The window words the failure in its language; the network library's text is kept here.
    logging::logger("dorvant_lib")->warn("Update check failed: {}", offer.error().text());
    return file_call_refusal(offer.error().text());
  }
  if (!*offer) return {true, "null"};
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  const auto id = memory.next_resource++;
  // The offer is kept here, and the page later names it by id only; it cannot supply a version or
  // other details of its own for the download.
  memory.updates[id] = **offer;
  return {true, desktop_update_json(id, **offer)};
}

// Downloads and verifies the update, then installs it with the operator's consent (the
// installer's authorisation prompt); the page hears "Started", "Progress" and "Finished" as the
// updater's download events, and restarts the program once this call has answered.
commands::Reply download_and_install(std::uint64_t id, const PluginHost& host) {
  usecases::DesktopUpdate update;
  {
    auto& memory = file_call_memory();
    const std::lock_guard lock(memory.mutex);
    auto it = memory.updates.find(id);
    if (it == memory.updates.end()) return file_call_refusal("No update available");
    // Copied under the lock, so the long download runs without it and goes on even if the page
    // closes the offer meanwhile.
    update = it->second;
  }
  const auto send = [&host](const std::string& payload) {
    if (host.emit) host.emit("updater-download-event", payload);
  };
  usecases::DesktopDownloadEvents events{
      [&](std::optional<std::uint64_t> length) {
        // A length of 1000 gives {"event":"Started","data":{"contentLength":1000}}; when the
        // length is unknown, `data` is an empty object.
        send(length ? R"({"event":"Started","data":{"contentLength":)" + std::to_string(*length) + "}}"
                    : std::string(R"({"event":"Started","data":{}})"));
      },
      [&](std::uint64_t chunk) {
        send(R"({"event":"Progress","data":{"chunkLength":)" + std::to_string(chunk) + "}}");
      },
  };
  auto path = usecases::download_desktop_update(usecases::update_source_from_env(), usecases::update_limits_from_env(),
                                                update, platform::app_cache_dir(), events);
  if (!path) {
    logging::logger("dorvant_lib")->warn("Update download failed: {}", path.error().text());
    return file_call_refusal(path.error().text());
  }
  // Sent between the download and the installation, so the page may hear it and still receive a
  // failure as the call's answer.
  send(R"({"event":"Finished","data":{}})");
  auto installed = usecases::install_desktop_update(usecases::installer_command_from_env(), *path);
  if (!installed) return file_call_refusal(installed.error().text());
  return {true, "null"};
}

std::optional<commands::Reply> updater_call(std::string_view command, const types::Json& args, const PluginHost& host) {
  if (command != "check" && command != "download_and_install")
    return file_call_refusal("the updater's `" + std::string(command) + "` is not offered; use download_and_install");
  std::function<commands::Reply()> work;
  if (command == "check") {
    work = [] { return check_for_update(); };
  } else {
    const types::Json* rid = args.find("rid");
    auto id = rid != nullptr ? rid->as_u64() : std::unexpected(std::monostate{});
    if (!id) return file_call_refusal("invalid args `rid` for command `download_and_install`");
    // Copies the host and the id, because the work may run after this call has returned and its
    // references are gone.
    work = [host, id = *id] { return download_and_install(id, host); };
  }
  // Without `answer_later` the work runs here, and the caller waits for the whole check or
  // installation.
  if (!host.answer_later) return work();
  host.answer_later(std::move(work));
  return std::nullopt;
}

// Closes a file the window opened, or forgets an offered update.
commands::Reply close_resource(const types::Json& args, std::string_view window) {
  const auto id = resource_id(args);
  if (!id) return file_call_refusal("invalid args `rid` for command `close`");
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  // The file must belong to the calling window. An id of another window's file goes on to the
  // updates, where it cannot match because the counter is shared, and ends in the refusal.
  if (auto it = memory.files.find(*id); it != memory.files.end() && it->second.window == window) {
    memory.files.erase(it);
    return {true, "null"};
  }
  if (memory.updates.erase(*id) > 0) return {true, "null"};
  return file_call_refusal("resource id " + std::to_string(*id) + " is invalid");
}

}  // namespace

// Withdraws the access gained through dialogs and drops the open files of all windows. Offered
// updates and the id counter stay, so an old file id cannot come to name a file opened later.
void forget_chosen_files() {
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  memory.chosen.clear();
  memory.files.clear();
}

std::optional<commands::Reply> run_file_call(const PluginCall& call, const std::vector<AclGrant>& grants,
                                             const PluginHost& host, bool& handled) {
  const auto bar = call.key.find('|');
  const auto plugin = call.key.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  const auto command = call.key.substr(bar + 1);
  auto parsed = types::parse_json(call.args_json);
  // Unparsable or non-object arguments become an empty object, so the command's own checks report
  // what is missing.
  const types::Json args = parsed && parsed->is_object() ? *parsed : types::Json::object();
  // Set ahead of the returns below and cleared only when no branch matches. An updater call may
  // return nothing and still be handled, and this flag is what tells the caller so.
  handled = true;
  if (plugin == "fs" &&
      (command == "exists" || command == "read_file" || command == "read_dir" || command == "mkdir" ||
       command == "open" || command == "write" || command == "write_file" || command == "write_text_file"))
    return fs_call(command, call, args, grants, host);
  if (call.key == "plugin:resources|close") return close_resource(args, call.window_label);
  if (plugin == "dialog" &&
      (command == "open" || command == "save" || command == "message" || command == "ask" || command == "confirm"))
    return dialog_call(command, args, host);
  if (plugin == "updater") return updater_call(command, args, host);
  handled = false;
  return std::nullopt;
}

}  // namespace dorvant::desktop
