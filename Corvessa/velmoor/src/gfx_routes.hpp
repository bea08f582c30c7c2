// Where graphics and audio tasks go: the graphics thread and the SP-task
// thread register themselves here while they run. Senders hold the lock
// shared (a graphics task may wait for room in the queue meanwhile); the
// threads register and unregister under the exclusive lock, and the graphics
// thread is stopped before it unregisters, which releases a waiting sender.
#pragma once

#include <shared_mutex>

#include "velmoor/renderer.hpp"
#include "velmoor/sp_tasks.hpp"

namespace velmoor::routes {

extern std::shared_mutex mutex;
extern renderer::GraphicsThread* graphics;
extern sp::SpTaskThread* sp_tasks;

// Queues an action for the graphics thread; false when none runs or it
// queued nothing.
bool to_graphics(renderer::GraphicsThread::Action action);

} // namespace velmoor::routes
