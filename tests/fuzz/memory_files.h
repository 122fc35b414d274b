// Files of a fuzz input for the importer's host I/O callbacks: each open file is a span of the input with a
// position of its own. A target derives from it, and opens by name what it chooses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

struct OpenMemoryFiles {
    std::vector<std::pair<std::span<const uint8_t>, int64_t>> open;

    int32_t add(std::span<const uint8_t> bytes) {
        open.emplace_back(bytes, 0);
        return static_cast<int32_t>(open.size() - 1);
    }
    static int64_t seek(void* self, int32_t file, int64_t position) {
        auto& files = *static_cast<OpenMemoryFiles*>(self);
        if (file < 0 || static_cast<size_t>(file) >= files.open.size() || position < 0) return -1;
        return files.open[static_cast<size_t>(file)].second = position;
    }
    static int32_t read(void* self, int32_t file, uint8_t* buffer, uint32_t count) {
        auto& files = *static_cast<OpenMemoryFiles*>(self);
        if (file < 0 || static_cast<size_t>(file) >= files.open.size()) return -1;
        auto& [bytes, position] = files.open[static_cast<size_t>(file)];
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - position);
        const auto taken = static_cast<uint32_t>(std::min<int64_t>(count, left));
        if (taken > 0) std::memcpy(buffer, bytes.data() + position, taken);
        position += taken;
        return static_cast<int32_t>(taken);
    }
    static void close(void*, int32_t) {}
};
