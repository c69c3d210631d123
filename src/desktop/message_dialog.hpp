#pragma once
// The modal message box: information icon, one OK button.

#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace dorvant::desktop {

// Shows the message over `parent` (may be null) and returns once it is closed. With
// `auto_close` the box is echoed on standard output and closes itself shortly after.
void run_message_dialog(GtkWindow* parent, std::string_view title, std::string_view text, bool auto_close);

}  // namespace dorvant::desktop
