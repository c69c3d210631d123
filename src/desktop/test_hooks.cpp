#include "desktop/test_hooks.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace dorvant::desktop {

namespace {
constexpr guint kPollMs = 100;
}

bool test_hooks_enabled() {
  const char* value = std::getenv("DORVANT_TEST_HOOKS");
  return value && std::string_view(value) == "1";
}

void test_print(std::string_view line) {
  std::string out = "[TEST] ";
  out += line;
  out += '\n';
  // Written raw, not through logging::print_line: the texts in it come escaped by one_line (line
  // feeds and backslashes, which the desktop tests' reader undoes); print_line would escape other
  // control characters in a form that reader does not undo.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

struct PageWatch::State {
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes
  std::string label;
  std::string last;
  bool busy = false;
};

namespace {

void on_page_text(GObject* object, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<PageWatch::State>> ticket(static_cast<std::weak_ptr<PageWatch::State>*>(data));
  auto* view = WEBKIT_WEB_VIEW(object);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  if (auto state = ticket->lock()) {
    state->busy = false;
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      if (state->last != text) {
        state->last = text;
        test_print("page " + state->label + ": " + one_line(state->last));
      }
      g_free(text);
    }
  }
  if (value) g_object_unref(value);
}

gboolean poll_page(gpointer data) {
  auto& state = *static_cast<std::shared_ptr<PageWatch::State>*>(data);
  if (!state->view) return G_SOURCE_CONTINUE;
  if (state->busy) return G_SOURCE_CONTINUE;
  state->busy = true;
  webkit_web_view_evaluate_javascript(state->view, "document.body ? document.body.innerText : ''", -1, nullptr, nullptr,
                                      nullptr, on_page_text, new std::weak_ptr<PageWatch::State>(state));
  return G_SOURCE_CONTINUE;
}

void drop_state(gpointer data) { delete static_cast<std::shared_ptr<PageWatch::State>*>(data); }

}  // namespace

PageWatch::~PageWatch() {
  if (source_ != 0) g_source_remove(source_);
  if (state_ && state_->view)
    g_object_remove_weak_pointer(G_OBJECT(state_->view), reinterpret_cast<gpointer*>(&state_->view));
}

void PageWatch::start(WebKitWebView* view, std::string label) {
  if (source_ != 0) return;
  state_ = std::make_shared<State>();
  state_->view = view;
  state_->label = std::move(label);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&state_->view));
  source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMs, poll_page, new std::shared_ptr<State>(state_), drop_state);
}

namespace {

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& on_line = *static_cast<std::function<void(std::string_view)>*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  auto status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status != G_IO_STATUS_NORMAL) {
    g_free(line);
    return status == G_IO_STATUS_AGAIN ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  std::string_view text(line, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  on_line(text);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  auto space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

void StdinCommands::start(std::function<void(std::string_view)> on_line) {
  on_line_ = std::move(on_line);
  auto* channel = g_io_channel_unix_new(0);
  channel_ = channel;
  source_ = g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &on_line_);
}

void StdinCommands::stop() {
  if (source_ != 0 && g_main_context_find_source_by_id(nullptr, source_)) g_source_remove(source_);
  source_ = 0;
  if (channel_) g_io_channel_unref(static_cast<GIOChannel*>(channel_));
  channel_ = nullptr;
}

}  // namespace dorvant::desktop
