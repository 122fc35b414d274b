// Files that a host opens and reads for the importer through its I/O callbacks.
#pragma once

#include <trovix/mpegin.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace trovix::test {

/// Files of the real file system, opened and read through the callbacks, with every call counted. The
/// callbacks are those of a host that expects them on the thread that made the object.
class HostFiles {
public:
    ~HostFiles() {
        for (auto& [id, file] : files_) std::fclose(file);
    }

    /// Files opened and not yet closed.
    size_t open_files() const { return files_.size(); }

    void install(mpegInInfo& info, int64_t length) {
        info.user_io = 1;
        info.user_handle = this;
        info.io_open = open;
        info.io_seek = seek;
        info.io_read = read;
        info.io_close = close;
        info.file_length = length;
    }

    bool refuse_opens = false;
    int opens = 0;
    int closes = 0;
    long seeks = 0;
    long reads = 0;
    int64_t bytes_read = 0;
    std::vector<std::string> names;
    /// Calls made on another thread.
    std::atomic<long> calls_off_thread = 0;

private:
    static HostFiles& of(void* handle) {
        HostFiles& files = *static_cast<HostFiles*>(handle);
        if (std::this_thread::get_id() != files.thread_) ++files.calls_off_thread;
        return files;
    }

    static int32_t open(void* handle, const char* name) {
        HostFiles& files = of(handle);
        files.names.push_back(name);
        if (files.refuse_opens) return -1;
        std::FILE* file = std::fopen(name, "rb");
        if (!file) return -1;
        ++files.opens;
        files.files_[++files.last_id_] = file;
        return files.last_id_;
    }
    static int64_t seek(void* handle, int32_t id, int64_t position) {
        ++of(handle).seeks;
        std::FILE* file = of(handle).files_.at(id);
        return std::fseek(file, static_cast<long>(position), SEEK_SET) == 0 ? position : -1;
    }
    static int32_t read(void* handle, int32_t id, uint8_t* buffer, uint32_t count) {
        HostFiles& files = of(handle);
        ++files.reads;
        const size_t got = std::fread(buffer, 1, count, files.files_.at(id));
        files.bytes_read += static_cast<int64_t>(got);
        return static_cast<int32_t>(got);
    }
    static void close(void* handle, int32_t id) {
        HostFiles& files = of(handle);
        std::fclose(files.files_.at(id));
        files.files_.erase(id);
        ++files.closes;
    }

    std::map<int32_t, std::FILE*> files_;
    int32_t last_id_ = 0;
    std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace trovix::test
