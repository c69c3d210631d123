// The least a desktop window can do to show a page: a GTK window holding a WebKitGTK view that
// loads a static page served from memory through a URI scheme of its own. The page marks its
// first painted frame as the login screen does (two animation frames after it runs) and posts
// the time to the program, which prints "painted <ms>" (milliseconds since the epoch, the
// page's time origin plus its clock); it shows the page until SIGTERM or its window closes.
// bench_desktop_start runs it beside the program.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr char kFloorWindowPage[] = R"html(<!doctype html>
<html lang="ru"><head><meta charset="UTF-8"><title>Floor</title></head>
<body>
<main style="display:flex;height:100vh;align-items:center;justify-content:center;font:600 24px system-ui,sans-serif">Вход в систему</main>
<script>
requestAnimationFrame(() => requestAnimationFrame(() =>
  window.webkit.messageHandlers.painted.postMessage(performance.timeOrigin + performance.now())));
</script>
</body></html>
)html";

void serve_floor_page(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kFloorWindowPage, sizeof(kFloorWindowPage) - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof(kFloorWindowPage) - 1, "text/html");
  g_object_unref(stream);
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::printf("painted %.1f\n", jsc_value_is_number(value) ? jsc_value_to_double(value) : -1.0);
  std::fflush(stdout);
}

gboolean on_term(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor", serve_floor_page, nullptr, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "painted");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/");
  gtk_widget_show_all(window);
  g_unix_signal_add(SIGTERM, on_term, nullptr);
  gtk_main();
  return 0;
}
