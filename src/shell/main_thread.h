// Hand-over of work to the GTK main thread.
//
// mark_main_thread() is called once by the application before anything else runs;
// post_to_main() may be called from any thread and never runs `fn` inline on a worker.
#pragma once

#include <functional>

namespace quillet::shell {

void mark_main_thread();
bool is_main_thread();

// Runs fn on the main thread: now when called there, else from an idle source of the
// default main context (sources of one priority run in the order they were added).
void run_on_main(std::function<void()> fn);

// Always queues fn on the main loop, even from the main thread.
void post_to_main(std::function<void()> fn);

}  // namespace quillet::shell
