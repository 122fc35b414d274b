// The host's callbacks: its memory and its prints.
#pragma once

#include <trovix/callbacks.h>

#include <cstdarg>
#include <type_traits>

#include "core/host/status.h"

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
class QuietFailures {
public:
    QuietFailures() { ++depth(); }
    QuietFailures(const QuietFailures&) = delete;
    QuietFailures& operator=(const QuietFailures&) = delete;
    ~QuietFailures() { --depth(); }
    static bool active() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int count = 0;
        return count;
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
