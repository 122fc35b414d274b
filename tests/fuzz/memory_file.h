// The fuzz input as a file that the library reads through the host's callbacks, under a name whose extension
// the input's first byte chooses.
#pragma once

#include <trovix/host_io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trovix::fuzz {

struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<int64_t> positions;  ///< Of each open of the importer's callbacks.

    int32_t read(int64_t& position, uint8_t* buffer, uint32_t count) const {
        const auto left = static_cast<int64_t>(size) - position;
        const auto taken = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, count));
        if (taken) std::memcpy(buffer, data + position, taken);
        position += taken;
        return static_cast<int32_t>(taken);
    }
    int64_t seek(int64_t& position, int64_t to) const {
        if (to < 0 || to > static_cast<int64_t>(size)) return -1;
        return position = to;
    }
};

/// Names that send the input to each container kind and elementary stream reader.
inline const char* name_for(uint8_t choice) {
    static constexpr const char* kNames[] = {"in.ts",  "in.mpg", "in.m2v", "in.mp4", "in.mov", "in.mxf",
                                             "in.avi", "in.mkv", "in.wmv", "in.264", "in.265", "in.ac3",
                                             "in.aac", "in.mp3", "in.dv",  "in.vob"};
    return kNames[choice % (sizeof kNames / sizeof kNames[0])];
}

// The importer family's callbacks: each open has its own position.
inline int32_t importer_open(void* handle, const char*) {
    auto& file = *static_cast<MemoryFile*>(handle);
    file.positions.push_back(0);
    return static_cast<int32_t>(file.positions.size() - 1);
}
inline int64_t importer_seek(void* handle, int32_t id, int64_t position) {
    auto& file = *static_cast<MemoryFile*>(handle);
    if (id < 0 || static_cast<size_t>(id) >= file.positions.size()) return -1;
    return file.seek(file.positions[static_cast<size_t>(id)], position);
}
inline int32_t importer_read(void* handle, int32_t id, uint8_t* buffer, uint32_t count) {
    auto& file = *static_cast<MemoryFile*>(handle);
    if (id < 0 || static_cast<size_t>(id) >= file.positions.size()) return -1;
    return file.read(file.positions[static_cast<size_t>(id)], buffer, count);
}
inline void importer_close(void*, int32_t) {}

// The container family's callbacks: a file handle is a position of its own.
inline int32_t container_open(void*, const char*, void** file) {
    *file = new int64_t(0);
    return 0;
}
inline int64_t container_seek(void* handle, void* file, int64_t position) {
    return static_cast<MemoryFile*>(handle)->seek(*static_cast<int64_t*>(file), position);
}
inline int32_t container_read(void* handle, void* file, uint8_t* buffer, uint32_t count) {
    return static_cast<MemoryFile*>(handle)->read(*static_cast<int64_t*>(file), buffer, count);
}
inline void container_close(void*, void** file) {
    delete static_cast<int64_t*>(*file);
    *file = nullptr;
}
inline int64_t container_size(void* handle, void*) {
    return static_cast<int64_t>(static_cast<MemoryFile*>(handle)->size);
}

}  // namespace trovix::fuzz
