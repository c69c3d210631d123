#pragma once
// The modal message box (information icon, one OK button), and the ending of every modal dialog
// the shell runs once the program is to end: a dialog's own loop would otherwise hold the
// program until somebody answered it.

#include <functional>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace dorvant::desktop {

// Shows the message over `parent` (may be null) and returns once it is closed. With
// `auto_close` the box is echoed on standard output and closes itself shortly after. Once
// dialogs are ended it shows nothing and returns at once.
void run_message_dialog(GtkWindow* parent, std::string_view title, std::string_view text, bool auto_close);

// A modal dialog running now, known for as long as this lives: `end` closes it as its close
// button would (its run then returns). GTK thread only.
class OpenDialog {
 public:
  explicit OpenDialog(std::function<void()> end);
  ~OpenDialog();
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

 private:
  unsigned long id_;
};

// The program is ending: every dialog open now is closed, and none is shown from here on.
// GTK thread only.
void end_dialogs();
bool dialogs_ended();

}  // namespace dorvant::desktop
