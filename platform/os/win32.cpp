/*
 * Carries out the platform interface with Win32 calls and the C runtime's streams. An event handle
 * is the kernel handle itself under another type, whereas a thread is a heap record that holds its
 * kernel handle, its routine and the argument. File and library names pass through native, so that
 * the wide system calls are used whatever form the host gave. Positional reads share the stream's
 * one position, so they must not overlap on one file.
 */
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <new>

#include "platform/os/os.h"

namespace trovix {

struct OsThread {
    uint32_t (*routine)(void*);
    void* argument;
    HANDLE handle;
};

namespace {

// wchar_t has 16 bits here, so the units are copied one for one.
std::wstring native(const std::u16string& text) { return {text.begin(), text.end()}; }

/// A name that cannot be converted becomes the empty one, which names no file.
std::wstring native(const Path& path) {
    return native(path.is_wide() ? path.wide() : narrow_to_wide(path.narrow()).value_or(u""));
}

// Widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 2 give
// 0x100000002.
int64_t join(DWORD high, DWORD low) { return static_cast<int64_t>(uint64_t{high} << 32 | low); }

DWORD WINAPI run_thread(void* self) {
    return static_cast<OsThread*>(self)->routine(static_cast<OsThread*>(self)->argument);
}

}  // namespace

// No OsEvent is ever built: the pointer only carries the HANDLE, so it must not be dereferenced.
int event_create(os_event* event, bool manual_reset, bool signalled) {
    *event = static_cast<os_event>(CreateEventA(nullptr, manual_reset, signalled, nullptr));
    return *event ? 0 : 1;
}

void event_close(os_event* event) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
}

void event_set(os_event* event) { SetEvent(*event); }

uint32_t event_wait(os_event* event, uint32_t milliseconds) {
    // kWaitForEver has the value of INFINITE and passes unchanged. A failed wait, as on a null
    // handle, also comes out as timed out. For an automatic event the system clears the signal as
    // it lets one waiter through.
    return WaitForSingleObject(*event, milliseconds) == WAIT_OBJECT_0 ? kWaitSignalled : kWaitTimedOut;
}

int thread_create(os_thread* thread, uint32_t (*routine)(void*), void* argument, uint32_t* id) {
    DWORD new_id = 0;
    *thread = new (std::nothrow) OsThread{routine, argument};
    // The initializer leaves the handle null, so the test below covers a failed allocation and a
    // failed CreateThread alike.
    if (*thread) (*thread)->handle = CreateThread(nullptr, 0, run_thread, *thread, 0, &new_id);
    if (*thread && (*thread)->handle) {
        // The thread may run before this line, so the routine must not rely on its id being
        // stored.
        if (id) *id = new_id;
        return 0;
    }
    delete *thread;
    *thread = nullptr;
    return 1;
}

void thread_close(os_thread* thread) {
    if (!*thread) return;
    // Closing a handle does not end its thread, so the wait is what makes it right to free the
    // record the thread reads. A thread that closes itself would wait here for ever.
    WaitForSingleObject((*thread)->handle, INFINITE);
    CloseHandle((*thread)->handle);
    delete *thread;
    *thread = nullptr;
}

void sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t get_cpu_count(CpuCount mode) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // All processors of the system information, whether or not the active mask has their bits.
    if (mode == CpuCount::system) return std::max<uint32_t>(system.dwNumberOfProcessors, 1);
    DWORD_PTR mask = 0;
    DWORD_PTR system_mask = 0;
    if (mode == CpuCount::system_active ||
        !GetProcessAffinityMask(GetCurrentProcess(), &mask, &system_mask)) {
        // Reached for the active count, and as the fallback when the process's affinity cannot be
        // read.
        mask = system.dwActiveProcessorMask;
    }
    // One bit stands for one processor: a mask of 1011 in binary gives 3. An empty mask still
    // gives 1.
    return std::max(std::popcount(mask), 1);
}

const char16_t kPathSeparator = u'\\';
const char16_t* const kModuleExtension = u"dll";

void* library_open(const std::u16string& path) {
    // A full path, so that a relative directory is not tried against the search order and a module's own
    // dependencies are found beside it.
    const std::wstring name = native(path);
    // The first call only asks for the room needed, terminator included. If it fails it gives 0,
    // the string is empty, and the second call fails too, which ends in null.
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    if (!GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr))
        return nullptr;
    return LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void library_close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void library_pin(const void* address) {
    constexpr DWORD kPinByAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
    HMODULE module = nullptr;
    // With the address flag the name parameter is taken as an address inside the module, hence the
    // cast. The pin lasts until the process ends, so there is no handle to give back.
    GetModuleHandleExW(kPinByAddress, static_cast<LPCWSTR>(address), &module);
}

std::u16string own_directory() {
    // The reference count is left alone, so the module handle needs no FreeLibrary.
    constexpr DWORD kByAddress =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    constexpr DWORD kRoom = 2048;
    HMODULE module = nullptr;
    // The constant serves only as an address that lies inside this binary.
    if (!GetModuleHandleExW(kByAddress, reinterpret_cast<LPCWSTR>(&kPathSeparator), &module)) return {};
    wchar_t name[kRoom];
    const DWORD length = GetModuleFileNameW(module, name, kRoom);
    // A name that does not fit is cut off and reported with the full room as its length; it counts
    // as not known.
    if (length >= kRoom) return {};
    const std::u16string file(name, name + length);
    // C:\x\t.dll has its last separator at 4 and gives the first five characters, C:\x\. If the
    // name could not be read, npos + 1 wraps to 0 and the result is empty.
    return file.substr(0, file.rfind(kPathSeparator) + 1);
}

std::optional<std::u16string> narrow_to_wide(const std::string& text) {
    // One unit for each byte and one for the terminator.
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    if (length < 1) return std::nullopt;
    // The length of -1 makes the call convert and count the terminator, which is dropped here:
    // "abc" reports 4 and gives 3 units. Empty text reports 1 and gives an empty name, while a
    // failure reports 0.
    return std::u16string(wide.begin(), wide.begin() + (length - 1));
}

std::optional<FileStatus> file_status(const Path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    // The time is a count of 100-nanosecond steps, as FILETIME holds it, so it compares only with
    // times taken on this platform.
    return FileStatus{join(data.nFileSizeHigh, data.nFileSizeLow),
                      join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

std::FILE* file_open(const Path& path, bool for_writing) {
    // The "N" keeps child processes from inheriting the handle.
    return _wfopen(native(path).c_str(), for_writing ? L"wbN" : L"rbN");
}

bool file_seek(std::FILE* file, int64_t position) { return _fseeki64(file, position, SEEK_SET) == 0; }

int64_t file_read_at(std::FILE* file, int64_t position, std::span<uint8_t> buffer) {
    if (!file_seek(file, position)) return -1;
    // Without this an error mark from an earlier call would make ferror below report a good read
    // as failed.
    std::clearerr(file);
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
    return std::ferror(file) ? -1 : static_cast<int64_t>(count);
}

// A read at a position moves the stream's own position first.
const bool kFileReadsAtFromThreads = false;

int64_t file_size(std::FILE* file) { return _filelengthi64(_fileno(file)); }

bool file_replace(const Path& from, const Path& to) {
    // Copying is not allowed for by the flags, so a move to another volume fails.
    return MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// The result is dropped: a file that is missing or cannot be deleted goes unreported.
void file_remove(const Path& path) { DeleteFileW(native(path).c_str()); }

}  // namespace trovix
