// Where graphics and audio tasks go: the graphics thread and the SP-task
// thread register themselves here while they run.
#pragma once

#include <mutex>

#include "velmoor/renderer.hpp"
#include "velmoor/sp_tasks.hpp"

namespace velmoor::routes {

extern std::mutex mutex;
extern renderer::GraphicsThread* graphics;
extern sp::SpTaskThread* sp_tasks;

// Queues an action for the graphics thread; false when none runs.
bool to_graphics(renderer::GraphicsThread::Action action);

} // namespace velmoor::routes
