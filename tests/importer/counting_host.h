// A host of the importer family that counts its blocks and keeps every message it is given.
#pragma once

#include <trovix/mpegin.h>

#include <string>
#include <vector>

namespace trovix::test {

class CountingHost {
public:
    CountingHost();
    ~CountingHost();
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    const callback_record& callbacks() const { return callbacks_; }
    /// Made with these callbacks; freed with the host unless freed before.
    mpegInInfo& instance();
    void free_instance();

    /// Blocks of the host's memory that have not been given back.
    long outstanding() const { return allocations_ - releases_; }
    long allocations() const { return allocations_; }

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> information;
    std::vector<std::string> progress;

    /// The errors and warnings since the last call, one a line, and forgets them.
    std::string take_messages();

private:
    static void* allocate(void* app, uint64_t size);
    static void release(void* app, void* block);
    static int error(void* app, const char* format, ...);
    static int warning(void* app, const char* format, ...);
    static int inform(void* app, const char* format, ...);
    static int report(void* app, uint32_t percent, const char* format, ...);

    callback_record callbacks_{};
    mpegInInfo* instance_ = nullptr;
    long allocations_ = 0;
    long releases_ = 0;
};

/// The printable message of a list, for assertions.
std::string joined(const std::vector<std::string>& lines);

}  // namespace trovix::test
