// Everything that differs between POSIX (posix.cpp) and Windows (win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "platform/os/path.h"

namespace trovix {

// Threads and events

struct OsEvent;
struct OsThread;
/// Null when there is none.
using os_event = OsEvent*;
using os_thread = OsThread*;

constexpr uint32_t kWaitForEver = 0xFFFFFFFF;
constexpr uint32_t kWaitSignalled = 0;
constexpr uint32_t kWaitTimedOut = 258;

/// 0 when created; 1 and a null handle when not.
int event_create(os_event* event, bool manual_reset, bool signalled);
void event_close(os_event* event);
void event_set(os_event* event);
/// kWaitSignalled, or kWaitTimedOut for every other outcome.
uint32_t event_wait(os_event* event, uint32_t milliseconds);

/// Starts routine(argument) at once. 0 when created; 1 and a null handle when not. `id` may be null.
int thread_create(os_thread* thread, uint32_t (*routine)(void*), void* argument, uint32_t* id);
/// Waits until the routine has returned, so that the library can be unloaded afterwards, and drops the
/// handle.
void thread_close(os_thread* thread);
void sleep_ms(uint32_t milliseconds);

enum class CpuCount { system = 0, process_affinity = 1, system_active = 2 };
/// At least 1.
uint32_t get_cpu_count(CpuCount mode);

// Shared libraries

extern const char16_t kPathSeparator;
extern const char16_t* const kModuleExtension;

/// Null when the file cannot be loaded.
void* library_open(const std::u16string& path);
void library_close(void* library);
void* library_symbol(void* library, const char* name);
/// Keeps the shared library that holds `address` loaded until the process ends, whoever unloads it.
void library_pin(const void* address);
/// The absolute directory, with its separator, of the binary that holds this code; empty when it is not
/// known.
std::u16string own_directory();

// Files

/// An 8-bit name in UTF-16; nothing when it is not valid in the platform's encoding.
std::optional<std::u16string> narrow_to_wide(const std::string& text);

struct FileStatus {
    int64_t size = 0;
    int64_t modified = 0;  ///< In the platform's finest unit.
    bool operator==(const FileStatus&) const = default;
};

/// Nothing when the path names no regular file.
std::optional<FileStatus> file_status(const Path& path);
/// Opens for reading, or creates anew for writing. Others may go on writing to a file that is being read.
std::FILE* file_open(const Path& path, bool for_writing);
bool file_seek(std::FILE* file, int64_t position);
/// Reads at a position without moving the file's own, in one call to the system where it has one; the bytes
/// read, fewer only at the end; negative for a failure.
int64_t file_read_at(std::FILE* file, int64_t position, std::span<uint8_t> buffer);
/// Whether `file_read_at` may be called on one file from several threads at once.
extern const bool kFileReadsAtFromThreads;
/// The present length; negative for a failure.
int64_t file_size(std::FILE* file);
/// Renames, replacing a file of the new name.
bool file_replace(const Path& from, const Path& to);
void file_remove(const Path& path);

}  // namespace trovix
