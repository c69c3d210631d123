/*
 * Runs a modal message box and keeps a list of callbacks that can close the dialogs now running. A
 * dialog is on the list while its guard object lives, around its nested loop. Ending the program
 * sets a flag that stops new boxes and calls the listed callbacks, after which the nested loops
 * return in their own time.
 */
#include "desktop/message_dialog.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktop/test_hooks.hpp"

namespace dorvant::desktop {
namespace {

constexpr guint kAutoCloseMs = 500;

struct AutoClose {
  GtkWidget* dialog = nullptr;
  guint timer = 0;
};

gboolean press_ok(gpointer data) {
  auto* auto_close = static_cast<AutoClose*>(data);
  // The source is removed by the return value below, so zero tells the caller that no timer is
  // left to remove.
  auto_close->timer = 0;
  gtk_dialog_response(GTK_DIALOG(auto_close->dialog), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

// The dialogs running now (GTK thread only), and whether the program is ending.
struct Dialogs {
  std::vector<std::pair<unsigned long, std::function<void()>>> open;
  unsigned long next = 1;
  bool ended = false;
};

Dialogs& dialogs() {
  static Dialogs all;
  return all;
}

}  // namespace

OpenDialog::OpenDialog(std::function<void()> end) : id_(dialogs().next++) {
  dialogs().open.emplace_back(id_, std::move(end));
}

OpenDialog::~OpenDialog() {
  // Removal goes by id, since std::function objects cannot be compared with each other.
  std::erase_if(dialogs().open, [this](const auto& d) { return d.first == id_; });
}

void end_dialogs() {
  auto& all = dialogs();
  all.ended = true;
  // Each end returns its dialog's run later, when this loop turns: the list stays as it is here.
  const auto open = all.open;
  for (const auto& [id, end] : open) end();
}

bool dialogs_ended() { return dialogs().ended; }

void run_message_dialog(GtkWindow* parent, std::string_view title, std::string_view text, bool auto_close) {
  if (dialogs_ended()) return;
  std::string body(text);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
  AutoClose closer{dialog, 0};
  if (auto_close) {
    test_print("dialog: " + one_line(title) + " | " + one_line(text));
    closer.timer = g_timeout_add(kAutoCloseMs, press_ok, &closer);
  }
  {
    // The inner block takes the entry off the list before the widget is destroyed, so
    // `end_dialogs` cannot reach a dead dialog.
    const OpenDialog open([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); });
    gtk_dialog_run(GTK_DIALOG(dialog));
  }
  // Still set when the user closed the box before the timer fired; `closer` lives on this stack,
  // so the timer must not outlast it.
  if (closer.timer != 0) g_source_remove(closer.timer);
  gtk_widget_destroy(dialog);
}

}  // namespace dorvant::desktop
