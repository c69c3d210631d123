#pragma once
// Hands work to the GTK main thread from any thread.

#include <functional>
#include <thread>

namespace dorvant::desktop {

// Queues `work` on the default main context; it runs on the GTK thread when the loop (or
// a pump of pending work) next turns. Never runs it inline.
void post_to_main(std::function<void()> work);

// Runs `work` on the GTK thread and waits for it; inline when called there.
void run_on_main(const std::function<void()>& work);

// Records the calling thread as the GTK thread. Called once, by the shell's constructor.
void mark_main_thread();
bool on_main_thread();

// Turns the main context until `done` holds, serving queued work meanwhile (used while the
// core shuts down after the window loop has ended).
void pump_main_until(const std::function<bool()>& done);

}  // namespace dorvant::desktop
