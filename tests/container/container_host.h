// What the container family's tests share: a context that keeps the last failure text it was told.
#pragma once

#include <trovix/container.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace trovix::test {

struct ContextCloser {
    void operator()(trovixContext* context) const { trovixFree(context); }
};
using ContextPtr = std::unique_ptr<trovixContext, ContextCloser>;

/// The text of the last failure that a context of make_context reported.
inline std::string last_error;

inline int record_error(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    last_error = text;
    return 0;
}

inline ContextPtr make_context() {
    callback_record callbacks{};
    callbacks.err_printf = record_error;
    last_error.clear();
    return ContextPtr(trovixCreate(&callbacks, nullptr));
}

}  // namespace trovix::test
