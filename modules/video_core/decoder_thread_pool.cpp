#include "modules/video_core/decoder_thread_pool.h"

#include <algorithm>
#include <new>

#include "platform/os/os.h"

namespace trovix::vdec {
namespace {

/// libavcodec's own limit on the frame threads of one decoder.
constexpr int kMaxThreads = 16;
constexpr uint32_t kPoolMark = 0x4C4F4F50;  // "POOL"

struct ThreadPool {
    uint32_t mark = kPoolMark;
    int threads = 1;
};

}  // namespace

int default_decoder_threads() {
    // The cores that this process may run on, not those of the machine: a host kept to one core gets one
    // thread per decoder, and no threads that would only wait for it.
    return std::clamp(static_cast<int>(get_cpu_count(CpuCount::process_affinity)), 1, kMaxThreads);
}

int default_slice_threads() {
    const int cores = default_decoder_threads();
    return cores > 1 ? std::min(cores + 1, kMaxThreads) : 1;
}

int32_t create_thread_pool(uint32_t threads, void** pool) {
    if (!pool) return 1;
    auto* made = new (std::nothrow) ThreadPool;
    if (!made) return 1;
    made->threads =
        threads == 0 ? default_decoder_threads()
                     : std::clamp(static_cast<int>(std::min<uint32_t>(threads, kMaxThreads)), 1, kMaxThreads);
    *pool = made;
    return 0;
}

void destroy_thread_pool(void* pool) {
    auto* made = static_cast<ThreadPool*>(pool);
    if (made && made->mark == kPoolMark) {
        made->mark = 0;
        delete made;
    }
}

int threads_of_pool(const void* pool) {
    const auto* made = static_cast<const ThreadPool*>(pool);
    return made && made->mark == kPoolMark ? made->threads : default_decoder_threads();
}

}  // namespace trovix::vdec
