/*
 * Carries out the platform interface with pthreads, the dynamic loader and file descriptors. An
 * event is a flag under a mutex with a condition variable, and a thread is a heap record that
 * lives from thread_create until thread_close has joined it. Wide names become UTF-8 before the
 * system sees them. Positional reads and size queries go to the descriptor beneath the C stream
 * and so pass by its buffer.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "platform/os/os.h"

namespace trovix {

struct OsEvent {
    bool manual_reset;
    // Read and written only under the mutex once the event exists.
    bool signalled;
    std::mutex mutex;
    std::condition_variable changed;
};

struct OsThread {
    uint32_t (*routine)(void*);
    void* argument;
    pthread_t handle;
};

namespace {

/// A name that cannot be converted becomes the empty one, which names no file.
std::string native(const Path& path) {
    return path.is_wide() ? utf16_to_utf8(path.wide()).value_or("") : path.narrow();
}

std::string find_own_directory() {
    Dl_info place{};
    // The function's own address leads the loader to the binary that contains it.
    if (!dladdr(reinterpret_cast<void*>(&find_own_directory), &place) || !place.dli_fname) return {};
    std::error_code error;
    const auto file = std::filesystem::canonical(place.dli_fname, error);
    // Joining an empty name adds the closing separator: /opt/x/lib.so gives /opt/x/.
    return error ? std::string() : (file.parent_path() / "").string();
}

// Found at load: the name may be relative to a working directory that the host leaves later.
const std::string g_own_directory = find_own_directory();  // NOLINT(cert-err58-cpp)

}  // namespace

int event_create(os_event* event, bool manual_reset, bool signalled) {
    *event = new (std::nothrow) OsEvent{manual_reset, signalled};
    return *event ? 0 : 1;
}

// No thread may still be waiting on the event, since its mutex and condition variable go with it.
void event_close(os_event* event) {
    delete *event;
    *event = nullptr;
}

void event_set(os_event* event) {
    if (!*event) return;
    // Notifying under the lock keeps a woken waiter from returning, and perhaps closing the event,
    // before notify_all is done. All waiters wake even for an automatic event; the first to get
    // the lock clears the flag and the others go on waiting.
    const std::lock_guard lock((*event)->mutex);
    (*event)->signalled = true;
    (*event)->changed.notify_all();
}

uint32_t event_wait(os_event* event, uint32_t milliseconds) {
    if (!*event) return kWaitTimedOut;
    OsEvent& self = **event;
    std::unique_lock lock(self.mutex);
    // Checked before sleeping and after each wake-up, so an event set earlier is not missed, a
    // spurious wake-up does not count, and a wait of 0 ms is a plain test.
    const auto is_signalled = [&] { return self.signalled; };
    if (milliseconds == kWaitForEver) {
        self.changed.wait(lock, is_signalled);
    } else if (!self.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), is_signalled)) {
        return kWaitTimedOut;
    }
    // A manual event stays set; an automatic one is used up by this one waiter.
    self.signalled = self.manual_reset;
    return kWaitSignalled;
}

int thread_create(os_thread* thread, uint32_t (*routine)(void*), void* argument, uint32_t* id) {
    static std::atomic<uint32_t> last_id;
    // Adapts the routine to the signature that pthreads wants; its result is dropped.
    const auto run = [](void* self) -> void* {
        static_cast<OsThread*>(self)->routine(static_cast<OsThread*>(self)->argument);
        return nullptr;
    };
    *thread = new (std::nothrow) OsThread{routine, argument};
    if (*thread && pthread_create(&(*thread)->handle, nullptr, run, *thread) == 0) {
        // Ids are a running count from 1, not the system's. The routine may already be running
        // when its id is stored, so it must not rely on it.
        if (id) *id = ++last_id;
        return 0;
    }
    delete *thread;
    *thread = nullptr;
    return 1;
}

void thread_close(os_thread* thread) {
    // The join must come before the delete, because the new thread reads its routine and argument
    // from this record.
    if (*thread) pthread_join((*thread)->handle, nullptr);
    delete *thread;
    *thread = nullptr;
}

void sleep_ms(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint32_t get_cpu_count(CpuCount mode) {
    cpu_set_t mask;
    // When the affinity cannot be read, the count of online processors below is used instead.
    if (mode == CpuCount::process_affinity && sched_getaffinity(0, sizeof mask, &mask) == 0) {
        return std::max(CPU_COUNT(&mask), 1);
    }
    // sysconf answers -1 on failure, which the maximum turns into 1.
    return std::max(sysconf(mode == CpuCount::system ? _SC_NPROCESSORS_CONF : _SC_NPROCESSORS_ONLN), 1L);
}

const char16_t kPathSeparator = u'/';
const char16_t* const kModuleExtension = u"so";

void* library_open(const std::u16string& path) {
    const auto name = utf16_to_utf8(path);
    return name ? dlopen(name->c_str(), RTLD_LAZY | RTLD_LOCAL) : nullptr;
}

void library_close(void* library) {
#if defined(TROVIX_MODULES_STAY_LOADED)
    // libFuzzer goes on counting into the coverage counters of every module that it has seen.
    (void)library;
#else
    dlclose(library);
#endif
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

void library_pin(const void* address) {
    Dl_info place{};
    // RTLD_NOLOAD only looks up the library already in memory, and RTLD_NODELETE marks it to stay.
    // The handle is not needed afterwards.
    if (dladdr(address, &place) && place.dli_fname)
        dlopen(place.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::u16string own_directory() { return utf8_to_utf16(g_own_directory).value_or(u""); }

std::optional<std::u16string> narrow_to_wide(const std::string& text) { return utf8_to_utf16(text); }

std::optional<FileStatus> file_status(const Path& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    if (stat(native(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Nanoseconds since the epoch: 5 s and 7 ns give 5'000'000'007.
    return FileStatus{status.st_size, status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::FILE* file_open(const Path& path, bool for_writing) {
    // The "e" closes the descriptor when the process executes another program.
    return std::fopen(native(path).c_str(), for_writing ? "wbe" : "rbe");
}

bool file_seek(std::FILE* file, int64_t position) { return fseeko(file, position, SEEK_SET) == 0; }

int64_t file_read_at(std::FILE* file, int64_t position, std::span<uint8_t> buffer) {
    size_t total = 0;
    // pread may return less than asked before the end, so only a count of 0 ends the loop early.
    // An interrupted call is repeated; any other error gives -1 even when some bytes have arrived.
    while (total < buffer.size()) {
        const ssize_t count = pread(fileno(file), buffer.data() + total, buffer.size() - total,
                                    static_cast<off_t>(position + static_cast<int64_t>(total)));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        total += static_cast<size_t>(count);
    }
    return static_cast<int64_t>(total);
}

// pread takes its position with each call and leaves the descriptor's alone.
const bool kFileReadsAtFromThreads = true;

int64_t file_size(std::FILE* file) {
    struct stat status {};
    // Bytes still in the stream's write buffer are not counted.
    return fstat(fileno(file), &status) == 0 ? status.st_size : -1;
}

bool file_replace(const Path& from, const Path& to) {
    // rename does not work across file systems, so both names must lie on the same one.
    return std::rename(native(from).c_str(), native(to).c_str()) == 0;
}

void file_remove(const Path& path) { unlink(native(path).c_str()); }

}  // namespace trovix
