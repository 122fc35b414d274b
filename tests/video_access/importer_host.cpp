/*
 * Holds one importer instance behind callbacks that record its messages and account for its
 * memory. The instance gets the host's own address as `app`, and the static callbacks cast it back
 * to reach the lists and counters. Each block carries its size in front, so the free callback
 * takes off the balance exactly what the allocation callback added. Frames are read by one seek
 * followed by next-frame calls, and each picture is copied out in between.
 */
#include "tests/video_access/importer_host.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// A size word in front of every block, so that the host can count what it holds.
constexpr size_t kHeader = 16;

}  // namespace

// The instance is given a pointer to `frame_`, which itself points into `memory_`, so this object
// must stay alive and in place for as long as the instance may use the frame.
void HostFrame::attach(mpegInInfo& info) {
    const uint32_t width = info.width;
    const uint32_t height = info.height;
    // Odd sizes round up: 5 x 3 gives 3 * 2 = 6 bytes for each chroma plane, and 15 + 12 = 27
    // bytes in all.
    const uint32_t chroma = ((width + 1) / 2) * ((height + 1) / 2);
    memory_.assign(size_t{width} * height + 2 * size_t{chroma}, 0);
    frame_ = frame_desc{.width = width, .height = height, .fourcc = FOURCC_I420};
    frame_.planes[0] = memory_.data();
    frame_.planes[1] = memory_.data() + size_t{width} * height;
    frame_.planes[2] = frame_.planes[1] + chroma;
    frame_.strides[0] = static_cast<int32_t>(width);
    frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>((width + 1) / 2);
    info.external_frame_desc = &frame_;
}

Picture copy_i420(const mpegInInfo& info) {
    Picture picture;
    const uint32_t width = info.width;
    const uint32_t chroma_width = (width + 1) / 2;
    for (uint32_t row = 0; row < info.height; ++row) {
        const uint8_t* line = info.planes[0] + int64_t{row} * info.luma_stride;
        picture.insert(picture.end(), line, line + width);
    }
    for (int plane = 1; plane < 3; ++plane) {
        // The row count is taken from the instance, so when it reports no chroma rows only the
        // first plane is copied.
        for (int32_t row = 0; row < info.chroma_rows; ++row) {
            const uint8_t* line = info.planes[plane] + int64_t{row} * info.chroma_stride;
            picture.insert(picture.end(), line, line + chroma_width);
        }
    }
    return picture;
}

std::string case_name(const ModeCase& mode_case) {
    std::string name = mode_case.fixture;
    // GoogleTest takes only letters, digits and underscores in a test's name: "va_open_gop.ts" in
    // scan mode becomes "va_open_gop_ts_scan". The cast is needed because `isalnum` is undefined
    // for negative values.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name + (mode_case.scan_mode ? "_scan" : "_index") + (mode_case.sr_mode ? "_sr" : "");
}

ImporterHost::ImporterHost(uint32_t fourcc, bool scan_mode) {
    callback_record callbacks{};
    callbacks.app = this;
    callbacks.err_printf = on_error;
    callbacks.wrn_printf = on_warning;
    callbacks.malloc = on_malloc;
    callbacks.free = on_free;
    // The members have their initial values before this body runs, so a callback made during
    // creation already finds the lists and counters usable.
    info_ = mpegInCreate(&callbacks, nullptr);
    info_->output_fourcc = fourcc;
    info_->scan_mode = scan_mode ? 1 : 0;
    mpegInSetComponentPath(info_, 0, 0, TROVIX_BIN_DIR "/");
}

ImporterHost::~ImporterHost() {
    // Closing and freeing happen while the members still exist, so messages and freed blocks
    // reported from here still reach them.
    mpegInClose(info_);
    mpegInFree(info_);
}

std::vector<std::string> ImporterHost::take_errors() { return std::exchange(errors_, {}); }

std::vector<std::string> ImporterHost::take_warnings() { return std::exchange(warnings_, {}); }

// Matches any part of a kept message and leaves the list as it is; after `take_errors` there is
// nothing left to find.
bool ImporterHost::has_error(const std::string& text) const {
    for (const std::string& error : errors_) {
        if (error.find(text) != std::string::npos) return true;
    }
    return false;
}

bool ImporterHost::open(const std::string& path) { return mpegInOpen(info_, path.c_str()) == 0; }

std::vector<Picture> ImporterHost::read_all() {
    std::vector<Picture> pictures;
    // Any result but 0 ends the loop, the end of the video and a failure alike, so a caller learns
    // of a failure from the errors and not from the pictures.
    for (uint32_t result = mpegInSeekFrame(info_, 0); result == 0; result = mpegInGetNextFrame(info_)) {
        pictures.push_back(copy_i420(*info_));
    }
    return pictures;
}

int ImporterHost::on_error(void* app, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // A longer message is cut to 1023 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    static_cast<ImporterHost*>(app)->errors_.emplace_back(text);
    return 0;
}

int ImporterHost::on_warning(void* app, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    static_cast<ImporterHost*>(app)->warnings_.emplace_back(text);
    return 0;
}

void ImporterHost::log_allocations() {
    const std::scoped_lock lock(log_lock_);
    // Numbering starts again from 0 here, but a number set by `refuse_allocation` stays in force.
    logging_ = true;
    logged_.clear();
}

std::vector<uint64_t> ImporterHost::allocations() const {
    const std::scoped_lock lock(log_lock_);
    return logged_;
}

void* ImporterHost::on_malloc(void* app, uint64_t size) {
    auto& host = *static_cast<ImporterHost*>(app);
    // This comes before the log, so a block refused for its size is neither listed nor numbered. A
    // refused size of 0, the initial value, refuses nothing.
    if (size != 0 && size == host.refused_size_) return nullptr;
    {
        const std::scoped_lock lock(host.log_lock_);
        if (host.logging_) {
            host.logged_.push_back(size);
            // The entry just added has the number size - 1: the first block logged is number 0. A
            // block refused here stays in the log, and the initial SIZE_MAX matches no block.
            if (host.logged_.size() - 1 == host.refused_number_) return nullptr;
        }
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    // Only the size asked for is counted, without the header, and only once the memory has been
    // obtained.
    static_cast<ImporterHost*>(app)->bytes_held_ += static_cast<int64_t>(size);
    return block + kHeader;
}

void ImporterHost::on_free(void* app, void* block) {
    if (!block) return;
    uint8_t* start = static_cast<uint8_t*>(block) - kHeader;
    uint64_t size = 0;
    // The size must be read before the block is released.
    std::memcpy(&size, start, sizeof size);
    static_cast<ImporterHost*>(app)->bytes_held_ -= static_cast<int64_t>(size);
    std::free(start);
}

}  // namespace trovix::test
