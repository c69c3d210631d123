/*
 * Passes closures to the thread that runs the default GLib main context, either queued or waited
 * for, and can turn that context by hand. The thread must be recorded before the inline test in
 * the waiting variant means anything.
 */
#include "desktop/main_thread.hpp"

#include <glib.h>

#include <future>

namespace dorvant::desktop {
namespace {

std::thread::id g_main_thread;

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

void post_to_main(std::function<void()> work) {
  // GLib calls `destroy_work` once the source is removed, which frees the heap copy.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy_work);
}

void run_on_main(const std::function<void()>& work) {
  if (on_main_thread()) {
    work();
    return;
  }
  std::promise<void> finished;
  auto future = finished.get_future();
  // Capturing by reference works because this frame waits until the closure has set the promise.
  post_to_main([&] {
    work();
    finished.set_value();
  });
  future.wait();
}

void pump_main_until(const std::function<bool()>& done) {
  while (!done()) {
    // The iteration does not block, so an idle context still has `done` tested about every
    // millisecond.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

}  // namespace dorvant::desktop
