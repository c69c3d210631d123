/*
 * Opens web view windows, carries the page's calls to native code and sends answers and events
 * back as scripts. A call enters through on_script_message, which tries title changes itself,
 * gives plugin commands to a PluginHost built for that call, and passes the rest to the core. Late
 * replies and events return through post_to_main, because windows belong to the GTK thread. The
 * window list is the shared state: open_window adds to it, the destroy signal removes from it, and
 * the loop ends once it is empty.
 */
#include "desktop/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>

#include "commands/reply_room.hpp"
#include "shared/logging/logging.hpp"
#include "desktop/asset_scheme.hpp"
#include "desktop/command_acl.hpp"
#include "desktop/js_bridge.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/message_dialog.hpp"
#include "desktop/plugin_calls.hpp"
#include "desktop/test_hooks.hpp"
#include "desktop/window_rules.hpp"
#include "platform/known_folders.hpp"

namespace dorvant::desktop {

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  // Tells apart windows that carried the same label one after the other. A late answer looks for
  // the serial, so it cannot land in a newer window that took over the label.
  std::uint64_t serial = 0;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  PageWatch page_watch;
};

struct Shell::State {
  ShellOptions options;
  std::atomic<app::Core*> core{nullptr};
  // Signal handlers hold raw Window pointers. The unique_ptr keeps each Window at one address
  // while the vector grows or shifts.
  std::vector<std::unique_ptr<Window>> windows;  // GTK thread only
  std::uint64_t next_serial = 1;
  WebKitWebContext* context = nullptr;
  StdinCommands stdin_commands;
  bool restart = false;  // GTK thread only
  bool quit = false;     // a SIGTERM or SIGINT came; GTK thread only
  guint term_source = 0;
  guint intr_source = 0;
};

// What the C callbacks need of the shell's private parts.
struct ShellAccess {
  static Shell::State& state(Shell& shell) { return *shell.state_; }

  static Shell::Window* find(Shell& shell, std::string_view label) {
    for (auto& w : shell.state_->windows)
      if (w->label == label) return w.get();
    return nullptr;
  }

  static Shell::Window* find(Shell& shell, std::uint64_t serial) {
    for (auto& w : shell.state_->windows)
      if (w->serial == serial) return w.get();
    return nullptr;
  }

  static std::vector<std::string> labels(Shell& shell) {
    std::vector<std::string> out;
    for (auto& w : shell.state_->windows) out.push_back(w->label);
    return out;
  }

  // No callback is passed, so the script's result and its errors are dropped.
  static void run_script(Shell::Window& window, const std::string& script) {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // Worker threads may call this: the window is looked up only once the posted work runs. If it
  // has closed by then the reply goes nowhere, but its room is still given back.
  static void answer(Shell& shell, std::uint64_t serial, std::uint64_t id, commands::Reply reply) {
    post_to_main([&shell, serial, id, reply = std::move(reply)]() mutable {
      if (auto* window = find(shell, serial)) run_script(*window, settle_script(id, reply.ok, reply.json));
      commands::give_back_reply_room(std::move(reply.json));
    });
  }

  // gtk_window_close only asks for the close. The destroy signal comes later from the main loop,
  // so a caller can go through several labels without the window list changing under it.
  static void close_window(Shell& shell, std::string_view label) {
    if (auto* window = find(shell, label)) gtk_window_close(GTK_WINDOW(window->widget));
  }

  static void window_destroyed(Shell::Window* window) {
    Shell& shell = *window->shell;
    auto& windows = shell.state_->windows;
    // The label is copied because the erase below frees the window. The erase comes before
    // labels() is read, so the window just destroyed is not among those considered for closing.
    std::string label = window->label;
    std::erase_if(windows, [window](const auto& w) { return w.get() == window; });
    if (shell.state_->options.test_hooks) test_print("window closed: " + label);
    for (const auto& other : windows_to_close_after_destroy(label, labels(shell))) close_window(shell, other);
    // Closing further windows brings each of them back through this method, and the one that
    // empties the list ends the loop.
    if (windows.empty()) gtk_main_quit();
  }

  static void test_command(Shell& shell, std::string_view line) {
    auto [verb, rest] = split_word(line);
    if (verb == "open") shell.open_window({std::string(rest), std::string(rest), 400, 300, "/"});
    if (verb == "close") close_window(shell, rest);
    if (verb == "emit") {
      auto [event, payload] = split_word(rest);
      shell.emit(event, payload);
    }
    if (verb == "eval") {
      auto [label, script] = split_word(rest);
      if (auto* window = find(shell, label)) run_script(*window, std::string(script));
    }
  }

  static void close_all(Shell& shell) {
    for (const auto& label : labels(shell)) close_window(shell, label);
  }

  // The page's restart: refused when the program could not be started again; otherwise every
  // window closes once the call has been answered, and the program starts again after the loop.
  static std::optional<std::string> request_restart(Shell& shell) {
    // The check comes before the flag is set and the closing is posted, so a refusal leaves the
    // windows and the state as they were.
    const auto& check = shell.state_->options.restart_check;
    if (!check) return "the program cannot restart itself here";
    if (auto refusal = check()) return refusal;
    shell.state_->restart = true;
    post_to_main([&shell] { close_all(shell); });
    return std::nullopt;
  }

  static void bring_forward(Shell& shell) {
    auto* main = find(shell, kMainWindow);
    if (!main) return;
    auto* gtk_window = GTK_WINDOW(main->widget);
    // A hidden main window is not presented, because gtk_window_present would show it.
    // Deiconifying covers a window that is minimised.
    if (gtk_widget_get_visible(main->widget)) gtk_window_present(gtk_window);
    gtk_window_deiconify(gtk_window);
    if (shell.state_->options.test_hooks) test_print("main brought forward");
  }
};

namespace {

// A missing property or one of another type gives an empty text, so callers cannot tell these from
// a real empty string. Both the value and the text copied from it are owned here and must be
// released.
std::string property_text(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  g_object_unref(value);
  return out;
}

std::uint64_t property_id(JSCValue* object) {
  JSCValue* value = jsc_value_object_get_property(object, "id");
  double id = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
  g_object_unref(value);
  // Script numbers arrive as doubles. A missing, negative or NaN id becomes 0, and a fraction is
  // cut off: 7.9 gives 7.
  return id > 0 ? static_cast<std::uint64_t>(id) : 0;
}

// `set_title` changes the title of the calling window, which only the shell knows; a call
// whose `title` is not a text goes on to the core, whose argument reader words the refusal.
bool answer_set_title_here(Shell::Window& window, JSCValue* message, const std::string& args, std::uint64_t id) {
  // `args` is itself JSON text inside the message, so it is parsed a second time, in the same
  // script context. Text that does not parse to an object leaves `handled` false.
  JSCValue* parsed = jsc_value_new_from_json(jsc_value_get_context(message), args.c_str());
  bool handled = false;
  if (parsed && jsc_value_is_object(parsed)) {
    JSCValue* title = jsc_value_object_get_property(parsed, "title");
    if (jsc_value_is_string(title)) {
      char* text = jsc_value_to_string(title);
      gtk_window_set_title(GTK_WINDOW(window.widget), text);
      g_free(text);
      ShellAccess::run_script(window, settle_script(id, true, "null"));
      handled = true;
    }
    g_object_unref(title);
  }
  if (parsed) g_object_unref(parsed);
  return handled;
}

// The origin of the page a window shows ("dorvant://localhost"), empty when unknown.
std::string page_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view text = uri ? uri : "";
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto path = text.find('/', scheme_end + 3);
  return std::string(text.substr(0, path));
}

bool show_uri(GtkWidget* widget, const std::string& url) {
  GError* error = nullptr;
  bool ok = gtk_show_uri_on_window(GTK_WINDOW(widget), url.c_str(), GDK_CURRENT_TIME, &error);
  if (error) g_error_free(error);
  return ok;
}

// A file chooser over the window; the chosen path, none when cancelled.
std::optional<std::string> choose_file_here(GtkWidget* parent, const PluginHost::FileChoice& choice) {
  // Once the dialogs have been ended, a new request counts as cancelled at once, so it cannot hold
  // up the program's end.
  if (dialogs_ended()) return std::nullopt;
  const auto action = choice.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                      : choice.save    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(choice.title.empty() ? nullptr : choice.title.c_str(),
                                                             GTK_WINDOW(parent), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  if (choice.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!choice.default_path.empty()) {
      const std::filesystem::path wanted(choice.default_path);
      // "/data/out/list.csv" opens the chooser in /data/out with list.csv as the name. A relative
      // path gives only its last part, and the folder is left to GTK.
      if (wanted.has_parent_path() && wanted.is_absolute())
        gtk_file_chooser_set_current_folder(chooser, wanted.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, wanted.filename().c_str());
    }
  }
  if (!choice.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // The extensions come without a dot and share one filter: "csv" and "txt" become "*.csv" and
    // "*.txt", and a file matching either is shown.
    for (const auto& ext : choice.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  std::optional<std::string> picked;
  // The run below blocks in a loop of its own. This object holds the way to cancel it from
  // outside, so it must exist before the run starts.
  const OpenDialog open([dialog] { g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_CANCEL); });
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      picked = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  return picked;
}

bool ask_here(GtkWidget* parent, const std::string& title, const std::string& text, bool question) {
  if (dialogs_ended()) return false;
  // The text goes in through "%s", so a percent sign in it is shown and not read as a format.
  GtkWidget* box =
      gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  int response = GTK_RESPONSE_DELETE_EVENT;
  {
    // The inner block ends this object before the box is destroyed, so its callback cannot reach a
    // widget that is gone.
    const OpenDialog open([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT); });
    response = gtk_dialog_run(GTK_DIALOG(box));
  }
  gtk_widget_destroy(box);
  // Closing the box or answering No gives false; only Yes or OK gives true.
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

void answer_plugin_call(Shell::Window& window, std::uint64_t id, const std::string& cmd, const std::string& args) {
  auto origin = page_origin(window.view);
  Shell& shell = *window.shell;
  // The posted close can run after the window is gone, so it needs its own copy of the label.
  std::string label = window.label;
  PluginHost host{
      .open_url = [&window](const std::string& url) { return show_uri(window.widget, url); },
      .window_labels = [&shell] { return ShellAccess::labels(shell); },
      // Windows open and close once the call is answered, never inside the page's own callback.
      .open_monitor =
          [&shell](const MonitorWindowRequest& r) {
            post_to_main([&shell, r] { shell.open_window({r.label, r.title, r.width, r.height, "/"}); });
          },
      .close_caller = [&shell, label] { post_to_main([&shell, label] { ShellAccess::close_window(shell, label); }); },
      .emit = [&shell](const std::string& event, const std::string& payload) { shell.emit(event, payload); },
      .folders = user_scope_folders(),
      .choose_file = [widget = window.widget](const PluginHost::FileChoice& c) { return choose_file_here(widget, c); },
      .message = [widget = window.widget](const std::string& title, const std::string& text,
                                          bool question) { return ask_here(widget, title, text, question); },
      .answer_later =
          [&shell, serial = window.serial, id](std::function<commands::Reply()> work) {
            // The work runs off the GTK thread, so a slow call does not freeze the windows. The
            // thread carries the serial and not the window, which may close before the work ends.
            std::thread([&shell, serial, id, work = std::move(work)] {
              ShellAccess::answer(shell, serial, id, work());
            }).detach();
          },
      .restart = [&shell] { return ShellAccess::request_restart(shell); },
  };
  auto reply = run_plugin_call({cmd, args, window.label, origin}, host);
  // With no reply nothing is sent now, and the page's call stays open until the work given to
  // answer_later is answered under the same id.
  if (reply) ShellAccess::run_script(window, settle_script(id, reply->ok, reply->json));
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  auto id = property_id(message);
  auto cmd = property_text(message, "cmd");
  auto args = property_text(message, "args");
  if (args.empty()) args = "{}";
  // The order matters: a title change that is not handled here falls through to the checks below,
  // and plugin commands are answered even while the core is not yet set.
  if (cmd == "set_title" && answer_set_title_here(*window, message, args, id)) return;
  if (is_plugin_command(cmd)) {
    answer_plugin_call(*window, id, cmd, args);
    return;
  }
  Shell& shell = *window->shell;
  auto* core = ShellAccess::state(shell).core.load();
  if (!core) {
    ShellAccess::run_script(*window, settle_script(id, false, "\"app_starting\""));
    return;
  }
  auto serial = window->serial;
  // The label tells the core who is calling, while the reply finds its way back by serial, so it
  // does not depend on the window still being there.
  core->invoke_from(window->label, std::move(cmd), std::move(args), [&shell, serial, id](commands::Reply reply) {
    ShellAccess::answer(shell, serial, id, std::move(reply));
  });
}

// The page may only leave the embedded origin in a new top-level load that we refuse.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling. TRUE, further down, says the decision
  // has been made here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view text = uri ? uri : "";
  // The colon is part of the test, so a longer scheme that merely begins with the same letters
  // does not pass.
  if (text.starts_with(std::string(kAssetScheme) + ":")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  // Each finished load starts the watch again, reloads included.
  if (event == WEBKIT_LOAD_FINISHED && ShellAccess::state(*window->shell).options.test_hooks)
    window->page_watch.start(window->view, window->label);
}

void on_destroy(GtkWidget*, gpointer data) { ShellAccess::window_destroyed(static_cast<Shell::Window*>(data)); }

WebKitWebView* new_web_view(WebKitWebContext* context, Shell::Window* window, bool composited) {
  auto* manager = webkit_user_content_manager_new();
  // The signal is connected before the handler is registered, so no message can arrive while
  // nothing listens.
  g_signal_connect(manager, (std::string("script-message-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_script_message), window);
  webkit_user_content_manager_register_script_message_handler(manager, kBridgeHandlerName);
  std::string source(bridge_script());
  // Running at document start puts the bridge in place before the page's own scripts. It goes into
  // the top frame only, so embedded frames do not get it.
  auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // The page learns the label of its window (the main window or a monitor window).
  std::string label_source =
      "Object.defineProperty(window, '__DORVANT_LABEL__', {value: " + js_string_literal(window->label) + "});";
  // Object.defineProperty with only a value makes the property read-only, so page scripts cannot
  // assign another label to it.
  auto* label_script = webkit_user_script_new(label_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, label_script);
  webkit_user_script_unref(label_script);
  // The settings are the view's from its start: a view without compositing is made as one.
  WebKitSettings* settings = webkit_settings_new();
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The context and the content manager can only be given while the view is being made, hence
  // g_object_new with properties. The view keeps its own references, so the ones held here are
  // dropped afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "settings", settings, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  // Developer tools only in builds made for them.
#ifdef DORVANT_DEVTOOLS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  return view;
}

// The web view keeps what it stores (the page's local storage among it) and its cache in the
// program's own folders, not in the engine's default ones named after the program's file.
WebKitWebContext* own_web_context() {
  const auto data = platform::web_data_dir();
  const auto cache = platform::web_cache_dir();
  // Both folders are needed; if either is unknown the default context is used for both storage and
  // cache.
  if (!data || !cache) return webkit_web_context_get_default();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data->c_str(),
                                                                      "base-cache-directory", cache->c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

// SIGTERM or SIGINT: the program ends in its orderly way whatever dialog is open. The dialogs
// end first (their runs return once this handler is over), and no new one is shown.
// One that comes before the main loop runs (the window just shown, the loop not yet entered)
// is kept, and the loop closes every window as soon as it runs.
gboolean on_quit_signal(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  ShellAccess::state(shell).quit = true;
  end_dialogs();
  ShellAccess::close_all(shell);
  // The source stays installed, so a second signal is handled too and the ids removed in the
  // destructor are still valid.
  return G_SOURCE_CONTINUE;
}

}  // namespace

Shell::Shell(ShellOptions options) : state_(std::make_unique<State>()) {
  // The thread is marked first, ahead of anything that could post work to it. The asset scheme is
  // registered before any view exists to load from it, and `assets` must not be null because it is
  // dereferenced here.
  mark_main_thread();
  state_->options = std::move(options);
  state_->context = own_web_context();
  register_asset_scheme(state_->context, kAssetScheme, *state_->options.assets);
  if (state_->options.test_hooks)
    state_->stdin_commands.start([this](std::string_view line) { ShellAccess::test_command(*this, line); });
  // Before any window shows: a signal from then on ends the program in its orderly way.
  state_->term_source = g_unix_signal_add(SIGTERM, on_quit_signal, this);
  state_->intr_source = g_unix_signal_add(SIGINT, on_quit_signal, this);
}

Shell::~Shell() {
  // The signal sources and the command reader hold `this`, so they are stopped before the windows
  // are taken down.
  g_source_remove(state_->term_source);
  g_source_remove(state_->intr_source);
  state_->stdin_commands.stop();
  for (auto& window : state_->windows) {
    // Without this, destroying the widget would call window_destroyed, which erases from the list
    // this loop is walking.
    g_signal_handlers_disconnect_by_data(window->widget, window.get());
    gtk_widget_destroy(window->widget);
  }
}

void Shell::set_core(app::Core* core) { state_->core = core; }

bool Shell::restart_requested() const { return state_->restart; }

void Shell::open_window(const WindowSpec& spec) {
  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = spec.label;
  window->serial = state_->next_serial++;
  window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window->widget), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window->widget), spec.width, spec.height);
  // The label must be set by now, because the view's start script is built from it.
  window->view = new_web_view(state_->context, window.get(), state_->options.composited);
  gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));
  // The raw pointer stays good after the unique_ptr moves into the list below, since the move does
  // not relocate the Window.
  g_signal_connect(window->widget, "destroy", G_CALLBACK(on_destroy), window.get());
  std::string uri = std::string(kAssetOrigin) + spec.path;
  webkit_web_view_load_uri(window->view, uri.c_str());
  gtk_widget_show_all(window->widget);
  state_->windows.push_back(std::move(window));
}

void Shell::run() {
  if (state_->quit) ShellAccess::close_all(*this);
  // Only the destroy of the last window ends the loop, so entering it with no window would leave
  // nothing to end it.
  if (!state_->windows.empty()) gtk_main();
}

void Shell::run_beside(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    // The flag is set before the wakeup. In the other order the loop could wake, find the work
    // unfinished and go back to sleep with no further wakeup to come.
    done = true;
    g_main_context_wakeup(nullptr);
  });
  pump_main_until([&] { return done.load(); });
  // The worker uses this call's local variables by reference, so it must be joined before they go
  // out of scope. An exception from `work` is not caught and would end the program.
  worker.join();
}

void Shell::on_second_instance(SecondStart start) {
  post_to_main([this, start = std::move(start)] {
    logging::logger("dorvant_lib")->info("{}", second_instance_log_line(start.args, start.cwd));
    // Main comes forward only after this returns, and the message box takes main as its parent
    // when that window exists.
    show_message(kSecondStartTitle, kSecondStartText);
    ShellAccess::bring_forward(*this);
  });
}

void Shell::emit(std::string_view event, std::string_view payload_json) {
  // The script is built on the caller's thread, so the posted work owns its text and the views
  // passed in may expire. It reaches the windows that are open when it runs.
  post_to_main([this, script = event_script(event, payload_json)] {
    for (auto& window : state_->windows) ShellAccess::run_script(*window, script);
  });
}

bool Shell::set_title(std::string_view window_label, std::string_view title, std::string& error) {
  bool found = false;
  // The lambda writes to local variables by reference and the result is read right after, so this
  // relies on run_on_main returning only once the work is done.
  run_on_main([&] {
    if (auto* window = ShellAccess::find(*this, window_label)) {
      gtk_window_set_title(GTK_WINDOW(window->widget), std::string(title).c_str());
      found = true;
    }
  });
  if (!found) error = "window not found: " + std::string(window_label);
  return found;
}

std::vector<std::string> Shell::windows() {
  std::vector<std::string> out;
  run_on_main([&] { out = ShellAccess::labels(*this); });
  return out;
}

void Shell::show_message(std::string_view title, std::string_view text) {
  run_on_main([&] {
    auto* main = ShellAccess::find(*this, kMainWindow);
    run_message_dialog(main ? GTK_WINDOW(main->widget) : nullptr, title, text, state_->options.test_hooks);
  });
}

}  // namespace dorvant::desktop
