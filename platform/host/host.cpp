/*
 * Fills a host's callback record so that its memory and print slots can be called without a null
 * check, and formats messages into a fixed buffer. The default prints show nothing; they only
 * measure the text.
 */
#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace trovix {
namespace {

void* default_malloc(void*, uint64_t size) { return std::malloc(size); }

void default_free(void*, void* block) { std::free(block); }

// With a null buffer of size 0, vsnprintf writes nothing and returns the full length, the count a
// real print would give.
int default_printf(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    return length;
}

int default_prg_printf(void*, uint32_t, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    return length;
}

int answer_zero(void*) { return 0; }

/// Allocation and release always come from the same side.
void complete_pair(trovix_malloc_fn& allocate, trovix_free_fn& release) {
    // A half-filled pair is replaced whole, or std::free could get a block from the host's
    // allocator.
    if (allocate && release) return;
    allocate = default_malloc;
    release = default_free;
}

}  // namespace

void init_callback_record(callback_record* destination, const callback_record* source) {
    // Working on a copy lets `destination` and `source` be the same record.
    callback_record record = source ? *source : callback_record{};
    complete_pair(record.malloc, record.free);
    complete_pair(record.malloc2, record.free2);
    for (trovix_printf_fn* print :
         {&record.err_printf, &record.wrn_printf, &record.inf_printf, &record.printf}) {
        if (!*print) *print = default_printf;
    }
    if (!record.prg_printf) record.prg_printf = default_prg_printf;
    if (!record.reserved_11) record.reserved_11 = answer_zero;
    *destination = record;
}

MessageText::MessageText(const char* format, va_list arguments) {
    // Longer text is cut to 2047 characters and a terminator; a formatting error leaves an empty
    // string.
    if (std::vsnprintf(text_, sizeof text_, format, arguments) < 0) text_[0] = '\0';
}

MessageText MessageText::of(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const MessageText text(format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace trovix
