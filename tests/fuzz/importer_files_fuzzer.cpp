// Opens the input as a media file through the importer family and the host's I/O callbacks, then reads and
// seeks its frames and samples. The first byte chooses the file's extension, the second the mode of the open,
// the next four seed the seeks.
#include <trovix/mpegin.h>

#include <vector>

#include "tests/fuzz/held_modules.h"
#include "tests/fuzz/memory_file.h"

namespace {

int quiet(void*, const char*, ...) { return 0; }
int quiet_progress(void*, uint32_t, const char*, ...) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trovix::fuzz;
    hold_modules_once(TROVIX_BIN_DIR);
    if (size < 6) return 0;
    MemoryFile file{data + 6, size - 6};
    callback_record callbacks{};
    callbacks.err_printf = quiet;
    callbacks.wrn_printf = quiet;
    callbacks.inf_printf = quiet;
    callbacks.prg_printf = quiet_progress;
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    if (!info) return 0;
    info->user_io = 1;
    info->user_handle = &file;
    info->io_open = importer_open;
    info->io_seek = importer_seek;
    info->io_read = importer_read;
    info->io_close = importer_close;
    info->file_length = static_cast<int64_t>(file.size);
    info->scan_mode = data[1] & 1;
    info->output_fourcc = (data[1] & 2) ? FOURCC_I420 : FOURCC_YUY2;
    const uint32_t seed =
        uint32_t{data[2]} | uint32_t{data[3]} << 8 | uint32_t{data[4]} << 16 | uint32_t{data[5]} << 24;
    if (mpegInOpen(info, name_for(data[0])) == 0) {
        if (info->video_present && info->frame_count > 0) {
            mpegInSeekFrame(info, seed % info->frame_count);
            for (int i = 0; i < 4; ++i) mpegInGetNextFrame(info);
            mpegInSeekFrame(info, 0);
        }
        if (info->audio_present && info->total_samples > 0 && info->bytes_per_sample_frame <= 64) {
            std::vector<uint8_t> samples(1500 * size_t{info->bytes_per_sample_frame});
            mpegInSeekSample64(info, samples.data(),
                               static_cast<int64_t>(seed % uint64_t(info->total_samples)), 700);
            mpegInGetNextSample(info, samples.data(), 1500);
        }
        mpegInSleepFiles(info);
        mpegInWakeFiles(info);
        mpegInClose(info);
    }
    mpegInFree(info);
    return 0;
}
