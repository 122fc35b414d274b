// An importer instance as a test host holds it: its messages kept, its pictures copied out.
#pragma once

#include <trovix/mpegin.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trovix::test {

using Picture = std::vector<uint8_t>;

/// The rows of each plane of the delivered I420 picture, without padding.
Picture copy_i420(const mpegInInfo& info);

/// A fixture, opened in scan mode or in index mode.
struct ModeCase {
    const char* fixture;
    bool scan_mode;
    bool sr_mode = false;  ///< Whole groups of pictures, read ahead on a thread.
};
/// The name of a test of such a case: the fixture's, with "_scan" or "_index", and "_sr" in SR mode.
std::string case_name(const ModeCase& mode_case);

/// A frame of the host's, I420 without padding, into which the decoders write. `attach` describes it to an
/// open instance.
class HostFrame {
public:
    void attach(mpegInInfo& info);
    const Picture& picture() const { return memory_; }

private:
    Picture memory_;
    frame_desc frame_{};
};

class ImporterHost {
public:
    /// `scan_mode` false opens in index mode.
    explicit ImporterHost(uint32_t fourcc = FOURCC_I420, bool scan_mode = true);
    ImporterHost(const ImporterHost&) = delete;
    ImporterHost& operator=(const ImporterHost&) = delete;
    ~ImporterHost();

    mpegInInfo& info() { return *info_; }
    /// The texts of the failures reported since the last call.
    std::vector<std::string> take_errors();
    /// The texts of the warnings told since the last call.
    std::vector<std::string> take_warnings();
    bool has_error(const std::string& text) const;

    /// Opens with the modules of the build; false, with the reason in the errors, when that fails.
    bool open(const std::string& path);
    /// Every frame from frame 0 on, in order.
    std::vector<Picture> read_all();

    /// The bytes that the host's allocation callback hands out and has not got back.
    int64_t bytes_held() const { return bytes_held_; }
    /// From now on the host's allocation callback answers no memory for a block of `size` bytes.
    void refuse_blocks_of(uint64_t size) { refused_size_ = size; }
    /// From now on the sizes of the blocks asked for are kept, in order, and counted from 0.
    void log_allocations();
    std::vector<uint64_t> allocations() const;
    /// The allocation of this number (counted since `log_allocations`) answers no memory.
    void refuse_allocation(size_t number) { refused_number_ = number; }

private:
    static int on_error(void* app, const char* format, ...);
    static int on_warning(void* app, const char* format, ...);
    static void* on_malloc(void* app, uint64_t size);
    static void on_free(void* app, void* block);

    mpegInInfo* info_ = nullptr;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
    std::atomic<int64_t> bytes_held_{0};  ///< The read-ahead thread allocates too.
    std::atomic<uint64_t> refused_size_{0};
    mutable std::mutex log_lock_;
    bool logging_ = false;
    std::vector<uint64_t> logged_;
    size_t refused_number_ = SIZE_MAX;
};

}  // namespace trovix::test
