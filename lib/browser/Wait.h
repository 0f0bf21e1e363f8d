// Waiting for the browser engine without blocking it: its answers arrive through the event
// queue of the waiting thread.
#pragma once

#include <functional>

namespace browser {

// Serves the event queue until done() holds or timeoutMs have passed; returns done().
bool ServeUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace browser
