// The host's callbacks: its memory and its prints.
#pragma once

#include <trovix/callbacks.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/host/status.h"

namespace trovix {

/// Copies `source`, which may be null, and fills the empty slots with their defaults.
void init_callback_record(callback_record* destination, const callback_record* source);

/// What may follow a format. 64-bit values must be cast to what the format says, as `long` differs by
/// platform.
template <class T>
concept PrintArgument = std::is_same_v<T, int> || std::is_same_v<T, unsigned> || std::is_same_v<T, double> ||
    std::is_same_v<T, unsigned long long> || std::is_convertible_v<T, const char*>;

/// While one lives on a thread, the failures reported on that thread are not told to the host: a worker
/// whose failure shows again, and is reported, when the host's thread repeats its work.
///
/// The quiet threads are a list, not thread-local storage: every module that reports failures has this class,
/// and thread-local storage in a module that is loaded at run time is a block that the loader makes for each
/// thread and that outlives the module's unloading. The leak checker of GCC's sanitizers misreads such a
/// block now and then and fails at the exit of the process ("Tracer caught signal 11").
class QuietFailures {
public:
    QuietFailures() { threads().enter(); }
    QuietFailures(const QuietFailures&) = delete;
    QuietFailures& operator=(const QuietFailures&) = delete;
    ~QuietFailures() { threads().leave(); }
    static bool active() { return threads().holds(); }

private:
    class Threads {
    public:
        void enter() {
            const std::lock_guard hold(lock_);
            quiet_.push_back(std::this_thread::get_id());
            count_.store(quiet_.size(), std::memory_order_release);
        }
        void leave() {
            const std::lock_guard hold(lock_);
            const auto found = std::find(quiet_.rbegin(), quiet_.rend(), std::this_thread::get_id());
            if (found != quiet_.rend()) quiet_.erase(std::next(found).base());
            count_.store(quiet_.size(), std::memory_order_release);
        }
        bool holds() {
            if (count_.load(std::memory_order_acquire) == 0) return false;
            const std::lock_guard hold(lock_);
            return std::find(quiet_.begin(), quiet_.end(), std::this_thread::get_id()) != quiet_.end();
        }

    private:
        std::mutex lock_;
        std::vector<std::thread::id> quiet_;  ///< A thread once for each of its living objects.
        std::atomic<size_t> count_{0};
    };
    static Threads& threads() {
        static Threads list;
        return list;
    }
};

/// A completed callback record.
class Host {
public:
    explicit Host(const callback_record* source = nullptr) { init_callback_record(&callbacks_, source); }

    const callback_record* callbacks() const { return &callbacks_; }

    void* allocate(uint64_t size) const { return callbacks_.malloc(callbacks_.app, size); }
    void release(void* block) const {
        if (block) callbacks_.free(callbacks_.app, block);
    }

    /// Reports a failure and answers kFailed, so that `return host.fail(...)` does both.
    Status fail(const char* format, PrintArgument auto... arguments) const {
        if (!QuietFailures::active()) callbacks_.err_printf(callbacks_.app, format, arguments...);
        return kFailed;
    }
    void warn(const char* format, PrintArgument auto... arguments) const {
        callbacks_.wrn_printf(callbacks_.app, format, arguments...);
    }
    void inform(const char* format, PrintArgument auto... arguments) const {
        callbacks_.inf_printf(callbacks_.app, format, arguments...);
    }
    void progress(uint32_t percent, const char* format, PrintArgument auto... arguments) const {
        callbacks_.prg_printf(callbacks_.app, percent, format, arguments...);
    }

private:
    callback_record callbacks_;
};

/// A formatted message, cut to its buffer. Hand it to a print as the argument of "%s".
class MessageText {
public:
    MessageText(const char* format, va_list arguments);
    static MessageText of(const char* format, ...);
    const char* c_str() const { return text_; }

private:
    char text_[2048];
};

}  // namespace trovix
