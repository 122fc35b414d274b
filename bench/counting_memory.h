// The host's allocation callbacks of the benchmarks: they count what the library holds, and the most it held.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct CountingMemory {
    // Room in front of each block for its size, which release needs because it is given only the
    // pointer. Sixteen bytes, not eight, keep the 16-byte alignment of malloc.
    static constexpr size_t kHeader = 16;
    int64_t held = 0;
    int64_t peak = 0;

    // The app pointer must be the CountingMemory itself. The header is not counted, and a failed
    // allocation leaves both counts unchanged.
    static void* allocate(void* app, uint64_t size) {
        auto* block = static_cast<uint8_t*>(std::malloc(size + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof size);
        auto& memory = *static_cast<CountingMemory*>(app);
        memory.held += int64_t(size);
        memory.peak = std::max(memory.peak, memory.held);
        return block + kHeader;
    }
    static void release(void* app, void* block) {
        if (!block) return;
        uint8_t* start = static_cast<uint8_t*>(block) - kHeader;
        uint64_t size = 0;
        std::memcpy(&size, start, sizeof size);
        // Only the held count falls; the peak stays.
        static_cast<CountingMemory*>(app)->held -= int64_t(size);
        std::free(start);
    }
};
