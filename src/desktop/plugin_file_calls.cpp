#include "desktop/plugin_file_calls.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/known_folders.hpp"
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

// A file the page opened for writing, kept until the page closes it.
struct OpenFile {
  std::string window;  // the label of the window that opened it: no other may use it
  std::string path;
  std::unique_ptr<std::ofstream> out;
};

constexpr std::size_t kMostOpenFiles = 16;

struct FileCallMemory {
  std::mutex mutex;
  std::set<std::string> chosen;  // canonical paths the user picked in a dialog
  std::map<std::uint64_t, usecases::DesktopUpdate> updates;
  std::map<std::uint64_t, OpenFile> files;
  std::uint64_t next_resource = 1;  // the ids of updates and open files, never reused
};

FileCallMemory& file_call_memory() {
  static FileCallMemory memory;
  return memory;
}

std::string resolved(const fs::path& path) {
  std::error_code ec;
  auto real = fs::weakly_canonical(path, ec);
  return ec ? std::string() : real.string();
}

BaseFolders resolved_folders(const BaseFolders& folders) {
  const auto one = [](const fs::path& p) { return p.empty() ? p : fs::path(resolved(p)); };
  return {one(folders.app_data), one(folders.download), one(folders.document)};
}

bool plain_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  for (const auto& part : fs::path(std::string(path)))
    if (part == "." || part == "..") return false;
  return true;
}

bool chosen_file(std::string_view path) {
  const auto real = resolved(fs::path(std::string(path)));
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  return !real.empty() && memory.chosen.contains(real);
}

const types::Json* member(const types::Json& args, std::string_view name) {
  const types::Json* v = args.find(name);
  if (v == nullptr) {
    const types::Json* options = args.find("options");
    if (options != nullptr && options->is_object()) v = options->find(name);
  }
  return v;
}

std::string text_of(const types::Json& args, std::string_view name) {
  const types::Json* v = member(args, name);
  return v != nullptr && v->is_string() ? *v->as_string() : std::string();
}

commands::Reply read_page_file(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return file_call_refusal("failed to open file at path: " + path + " with error: " + ec.message());
  if (size > kLongestPageFile) return file_call_refusal("the file is too large: " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return file_call_refusal("failed to open file at path: " + path);
  std::string out = "[";
  char c = 0;
  bool first = true;
  while (in.get(c)) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(static_cast<unsigned char>(c));
  }
  out += ']';
  return {true, std::move(out)};
}

// The bytes of a write: a text, or an array of byte values.
std::optional<std::string> bytes_of(const types::Json* data) {
  if (data == nullptr) return std::nullopt;
  if (data->is_string()) return *data->as_string();
  const auto* items = data->as_array();
  if (items == nullptr) return std::nullopt;
  std::string out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    auto value = item.as_u64();
    if (!value || *value > 255) return std::nullopt;
    out += static_cast<char>(*value);
  }
  return out;
}

commands::Reply write_page_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return file_call_refusal("failed to open file at path: " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return file_call_refusal("failed to write file at path: " + path);
  return {true, "null"};
}

bool flag(const types::Json& args, std::string_view name) {
  const types::Json* v = member(args, name);
  return v != nullptr && v->as_bool() != nullptr && *v->as_bool();
}

// The entries of a folder, by name: {name, isDirectory, isFile, isSymlink}.
commands::Reply read_page_dir(const std::string& path) {
  std::error_code ec;
  std::vector<std::pair<std::string, fs::file_status>> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    entries.emplace_back(it->path().filename().string(), it->symlink_status(ec));
  if (ec) return file_call_refusal("failed to read directory at path: " + path + " with error: " + ec.message());
  std::ranges::sort(entries, {}, &std::pair<std::string, fs::file_status>::first);
  std::string out;
  types::JsonWriter w(out);
  out += '[';
  bool first = true;
  for (const auto& [name, status] : entries) {
    if (!first) out += ',';
    first = false;
    w.begin_object();
    w.key("name");
    w.string(types::utf8_or_replaced(name));
    w.key("isDirectory");
    w.boolean(fs::is_directory(status));
    w.key("isFile");
    w.boolean(fs::is_regular_file(status));
    w.key("isSymlink");
    w.boolean(fs::is_symlink(status));
    w.end_object();
  }
  out += ']';
  return {true, std::move(out)};
}

// Opens a file for writing (the only use the permission table gives a handle) and answers its id.
commands::Reply open_page_file(const std::string& path, const types::Json& args, std::string_view window) {
  const bool append = flag(args, "append");
  if (!flag(args, "write") && !append) return file_call_refusal("a file is opened here for writing only: " + path);
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (flag(args, "createNew") && exists) return file_call_refusal("the file already exists: " + path);
  if (!exists && !flag(args, "create") && !flag(args, "createNew"))
    return file_call_refusal("failed to open file at path: " + path + " with error: no such file");
  if (exists && !fs::is_regular_file(path, ec)) return file_call_refusal("not a file: " + path);
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  if (memory.files.size() >= kMostOpenFiles) return file_call_refusal("too many open files");
  auto mode = std::ios::binary | std::ios::out;
  mode |= append ? std::ios::app : (flag(args, "truncate") || !exists ? std::ios::trunc : std::ios::in);
  auto out = std::make_unique<std::ofstream>(path, mode);
  if (!*out) return file_call_refusal("failed to open file at path: " + path);
  const auto id = memory.next_resource++;
  memory.files[id] = OpenFile{std::string(window), path, std::move(out)};
  return {true, std::to_string(id)};
}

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
  const std::lock_guard lock(memory.mutex);
  auto it = memory.files.find(*id);
  if (it == memory.files.end() || it->second.window != window)
    return file_call_refusal("resource id " + std::to_string(*id) + " is invalid");
  auto& out = *it->second.out;
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  out.flush();
  if (!out) return file_call_refusal("failed to write file at path: " + it->second.path);
  return {true, std::to_string(bytes->size())};
}

commands::Reply fs_call(std::string_view command, const PluginCall& call, const types::Json& args,
                        const std::vector<AclGrant>& grants, const PluginHost& host) {
  if (command == "write") return write_open_file(args, call.window_label);
  const std::string path = text_of(args, "path");
  if (path.empty()) return file_call_refusal("invalid args `path` for command `" + std::string(command) + "`");
  if (!file_call_allows(call.key, grants, host.folders, path))
    return file_call_refusal("forbidden path: " + path + ", maybe it is not allowed on the scope?");
  std::error_code ec;
  if (command == "exists") return {true, fs::exists(path, ec) ? "true" : "false"};
  if (command == "read_file") return read_page_file(path);
  if (command == "read_dir") return read_page_dir(path);
  if (command == "open") return open_page_file(path, args, call.window_label);
  if (command == "mkdir") {
    const types::Json* recursive = member(args, "recursive");
    const bool all = recursive != nullptr && recursive->as_bool() != nullptr && *recursive->as_bool();
    if (all) {
      fs::create_directories(path, ec);
    } else {
      fs::create_directory(path, ec);
    }
    return ec ? file_call_refusal(ec.message()) : commands::Reply{true, "null"};
  }
  // write_file, write_text_file
  auto bytes = bytes_of(member(args, "data"));
  if (!bytes) bytes = bytes_of(member(args, "contents"));
  if (!bytes) return file_call_refusal("invalid args `data` for command `" + std::string(command) + "`");
  return write_page_file(path, *bytes);
}

commands::Reply dialog_call(std::string_view command, const types::Json& args, const PluginHost& host) {
  if (command == "open" || command == "save") {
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
    if (!picked) return {true, "null"};
    const auto real = resolved(*picked);
    if (real.empty()) return file_call_refusal("the chosen path cannot be used: " + *picked);
    {
      auto& memory = file_call_memory();
      const std::lock_guard lock(memory.mutex);
      memory.chosen.insert(real);
    }
    return {true, file_call_json_text(real)};
  }
  if (!host.message) return file_call_refusal("message boxes are not available here");
  const bool question = command != "message";
  const bool yes = host.message(text_of(args, "title"), text_of(args, "message"), question);
  return {true, question ? (yes ? "true" : "false") : "null"};
}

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
  auto offer = usecases::check_desktop_update(usecases::update_source_from_env(), {});
  if (!offer) return file_call_refusal(offer.error().text());
  if (!*offer) return {true, "null"};
  auto& memory = file_call_memory();
  const std::lock_guard lock(memory.mutex);
  const auto id = memory.next_resource++;
  memory.updates[id] = **offer;
  return {true, desktop_update_json(id, **offer)};
}

// Downloads and verifies the update, then hands the package to the system; the page hears
// "Started", "Progress" and "Finished" as the updater's download events.
commands::Reply download_and_install(std::uint64_t id, const PluginHost& host) {
  usecases::DesktopUpdate update;
  {
    auto& memory = file_call_memory();
    const std::lock_guard lock(memory.mutex);
    auto it = memory.updates.find(id);
    if (it == memory.updates.end()) return file_call_refusal("No update available");
    update = it->second;
  }
  const auto send = [&host](const std::string& payload) {
    if (host.emit) host.emit("updater-download-event", payload);
  };
  usecases::DesktopDownloadEvents events{
      [&](std::optional<std::uint64_t> length) {
        send(length ? R"({"event":"Started","data":{"contentLength":)" + std::to_string(*length) + "}}"
                    : std::string(R"({"event":"Started","data":{}})"));
      },
      [&](std::uint64_t chunk) {
        send(R"({"event":"Progress","data":{"chunkLength":)" + std::to_string(chunk) + "}}");
      },
  };
  auto path = usecases::download_desktop_update(usecases::update_source_from_env(), {}, update,
                                                platform::app_cache_dir(), events);
  if (!path) return file_call_refusal(path.error().text());
  send(R"({"event":"Finished","data":{}})");
  // No installer is started on this system: the verified package waits for the operator, and the
  // page says where it is and how to install it. A success, so the page does not report a failure.
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("path");
  w.string(types::utf8_or_replaced(path->string()));
  w.end_object();
  return {true, std::move(out)};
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
    work = [host, id = *id] { return download_and_install(id, host); };
  }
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
  if (auto it = memory.files.find(*id); it != memory.files.end() && it->second.window == window) {
    memory.files.erase(it);
    return {true, "null"};
  }
  if (memory.updates.erase(*id) > 0) return {true, "null"};
  return file_call_refusal("resource id " + std::to_string(*id) + " is invalid");
}

}  // namespace

bool file_call_allows(std::string_view key, const std::vector<AclGrant>& grants, const BaseFolders& folders,
                      std::string_view path) {
  if (!plain_absolute(path)) return false;
  if (chosen_file(path)) return true;
  if (!scope_allows_path(key, grants, folders, path)) return false;
  // The same check with every link resolved, on both the path and the scope folders.
  const auto real = resolved(fs::path(std::string(path)));
  return !real.empty() && scope_allows_path(key, grants, resolved_folders(folders), real);
}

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
  const types::Json args = parsed && parsed->is_object() ? *parsed : types::Json::object();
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
