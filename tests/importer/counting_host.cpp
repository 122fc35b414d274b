/*
 * Records what the importer asks of its host, so that tests can check memory balance and messages.
 * The constructor puts the object's own address in the callback record, and each static callback
 * casts it back to reach the counters and lists. The importer instance is made on the first call
 * of instance() and freed by free_instance() or the destructor. Counts and messages belong to the
 * host and carry over from one instance to the next.
 */
#include "tests/importer/counting_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace trovix::test {
namespace {

// Text beyond 4095 characters is cut off. The argument list is used up here, so a caller may only
// end it afterwards.
std::string formatted(const char* format, va_list arguments) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

}  // namespace

CountingHost::CountingHost() {
    callbacks_.app = this;
    callbacks_.malloc = allocate;
    callbacks_.free = release;
    callbacks_.err_printf = error;
    callbacks_.wrn_printf = warning;
    callbacks_.inf_printf = inform;
    callbacks_.prg_printf = report;
}

CountingHost::~CountingHost() { free_instance(); }

mpegInInfo& CountingHost::instance() {
    if (!instance_) instance_ = mpegInCreate(&callbacks_, nullptr);
    // A reference cannot be null, so a failed creation ends the test program here.
    if (!instance_) std::abort();
    return *instance_;
}

void CountingHost::free_instance() {
    mpegInFree(instance_);
    // Without this the next instance() would hand out the freed instance, and the destructor would
    // free it a second time.
    instance_ = nullptr;
}

// Errors come before warnings, whatever order they arrived in. Information and progress are
// neither returned nor cleared.
std::string CountingHost::take_messages() {
    std::string text = joined(errors);
    if (!warnings.empty()) text += (text.empty() ? "" : "\n") + joined(warnings);
    errors.clear();
    warnings.clear();
    return text;
}

void* CountingHost::allocate(void* app, uint64_t size) {
    // Counts blocks, not bytes.
    ++static_cast<CountingHost*>(app)->allocations_;
    return std::malloc(size);
}

void CountingHost::release(void* app, void* block) {
    ++static_cast<CountingHost*>(app)->releases_;
    std::free(block);
}

int CountingHost::error(void* app, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<CountingHost*>(app)->errors.push_back(formatted(format, arguments));
    va_end(arguments);
    return 0;
}

int CountingHost::warning(void* app, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<CountingHost*>(app)->warnings.push_back(formatted(format, arguments));
    va_end(arguments);
    return 0;
}

int CountingHost::inform(void* app, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<CountingHost*>(app)->information.push_back(formatted(format, arguments));
    va_end(arguments);
    return 0;
}

int CountingHost::report(void* app, uint32_t, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<CountingHost*>(app)->progress.push_back(formatted(format, arguments));
    va_end(arguments);
    return 0;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // The line break depends on the text so far, so leading empty lines vanish: "", "a", "b" gives
    // "a" and "b" on two lines.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace trovix::test
