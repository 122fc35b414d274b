// Opens a DVD through the importer family with the host's I/O callbacks and the real modules, and reads
// pictures, samples and subpictures of the title, before and after seeks.
//
// The first byte chooses: bits 0-2 the information file's length in sectors less one, bit 3 the video
// manager (VIDEO_TS.IFO) rather than a title set (VTS_01_0.IFO), bit 4 the menus, bits 5-6 the title. The
// information file follows; the rest is the video objects, whatever name the demuxer opens them by.
#include <trovix/mpegin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "tests/fuzz/held_modules.h"
#include "tests/fuzz/memory_files.h"

namespace {

constexpr size_t kSector = 2048;

/// The information file, and the video objects by any other name.
struct MemoryFiles : OpenMemoryFiles {
    std::vector<uint8_t> information;
    std::span<const uint8_t> media;

    MemoryFiles(std::vector<uint8_t> information_bytes, std::span<const uint8_t> media_bytes)
        : information(std::move(information_bytes)), media(media_bytes) {}

    static int32_t open_file(void* self, const char* name) {
        auto& files = *static_cast<MemoryFiles*>(self);
        const std::string_view text = name ? name : "";
        const bool is_information = text.ends_with("IFO") || text.ends_with("ifo");
        // One file of video objects: VTS_01_2.VOB and those after it are missing.
        const size_t part = text.size() >= 5 ? text.size() - 5 : 0;
        if (!is_information && text.size() >= 5 && text[part] >= '2' && text[part] <= '9') return -1;
        return files.add(is_information ? std::span<const uint8_t>(files.information) : files.media);
    }
};

volatile uint32_t sink;

uint32_t touch(const uint8_t* bytes, int64_t size) {
    uint32_t sum = 0;
    for (int64_t i = 0; bytes && i < size; ++i) sum += bytes[i];
    return sum;
}

void read_title(mpegInInfo& info) {
    if (info.video_present && info.frame_count > 0) {
        for (const uint32_t frame : {0u, info.frame_count / 2, info.frame_count - 1}) {
            if (mpegInSeekFrame(&info, frame) == 0) sink = touch(info.planes[0], info.luma_stride);
            for (int step = 0; step < 3 && mpegInGetNextFrame(&info) == 0; ++step)
                sink = touch(info.planes[0], 16);
        }
    }
    if (info.audio_present && info.total_samples > 0) {
        std::vector<uint8_t> samples(size_t{2000} * 8 * 4);
        mpegInSeekSample64(&info, samples.data(), info.total_samples / 2, 2000);
        mpegInGetNextSample(&info, samples.data(), 2000);
    }
    if (info.subpic_present) {
        std::vector<uint8_t> unit(1 << 16);
        for (int i = 0; i < 4; ++i) {
            subpic_info record{.buffer = unit.data(), .size = int32_t(unit.size())};
            if (mpegInGetNextSubpicChunk(&info, &record) != 0 || record.size <= 0) break;
            sink = touch(unit.data(), record.size);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trovix::fuzz::hold_modules_once(TROVIX_BIN_DIR);
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const size_t information_size = std::min(size - 1, ((choice & 7) + 1u) * kSector);
    MemoryFiles files(std::vector<uint8_t>(data + 1, data + 1 + information_size),
                      std::span(data + 1 + information_size, size - 1 - information_size));
    callback_record callbacks{};
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    if (!info) return 0;
    mpegInSetComponentPath(info, 0, 0, TROVIX_BIN_DIR "/");
    info->scan_mode = 1;
    info->output_fourcc = FOURCC_I420;
    info->output_flags |= MPEGIN_OUTPUT_AUDIO;
    info->subpic_render = 1;
    info->dvd_menu = (choice >> 4) & 1;
    info->dvd_title = ((choice >> 5) & 3) + 1;
    info->user_io = 1;
    info->io_open = MemoryFiles::open_file;
    info->io_seek = MemoryFiles::seek;
    info->io_read = MemoryFiles::read;
    info->io_close = MemoryFiles::close;
    info->user_handle = &files;
    info->file_length = static_cast<int64_t>(files.information.size());
    if (mpegInOpen(info, (choice & 8) ? "VIDEO_TS.IFO" : "VTS_01_0.IFO") == 0) read_title(*info);
    mpegInClose(info);
    mpegInFree(info);
    return 0;
}
