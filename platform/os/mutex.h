#pragma once

#include <mutex>

namespace trovix {

/// A critical section: the thread that holds it may enter it again. Take it with std::lock_guard.
using os_mutex = std::recursive_mutex;

}  // namespace trovix
