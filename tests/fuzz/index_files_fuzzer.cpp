// Opens a small transport stream from index files made of the input, and seeks and reads through them.
//
// The first byte chooses: bit 0 reads the records into memory, bit 1 puts the real video header in front of
// the video records, bit 2 gives an audio index file too, bit 3 puts a real audio header in front of its
// records. The second byte splits the rest between the video file and the audio file.
#include <trovix/mpegin.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "importer/index_files/index_file_format.h"
#include "tests/support/media.h"

namespace {

int quiet(void*, const char*, ...) { return 0; }
int quiet_progress(void*, uint32_t, const char*, ...) { return 0; }

struct Setup {
    std::string folder;
    std::string media;
    std::string video;
    std::string audio;
    std::vector<uint8_t> video_header;
    std::vector<uint8_t> audio_header;
};

mpegInInfo* make_instance(uint32_t scan_mode) {
    callback_record callbacks{};
    callbacks.err_printf = quiet;
    callbacks.wrn_printf = quiet;
    callbacks.inf_printf = quiet;
    callbacks.prg_printf = quiet_progress;
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    info->output_fourcc = FOURCC_I420;
    info->output_flags |= MPEGIN_OUTPUT_AUDIO;
    info->scan_mode = scan_mode;
    mpegInSetComponentPath(info, 0, 0, TROVIX_BIN_DIR "/");
    return info;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// The media file, and the headers that a real save of its index writes.
const Setup& setup() {
    static const Setup made = [] {
        // The modules stay loaded when the library lets them go, so that the coverage counters of their
        // code stay valid.
        for (const char* module : {"qv_mp2_demux.so", "qv_mp2v_vdec.so", "qv_mpa_adec.so"}) {
            dlopen((std::string(TROVIX_BIN_DIR "/") + module).c_str(), RTLD_NOW | RTLD_NODELETE);
        }
        Setup setup;
        setup.folder =
            std::filesystem::temp_directory_path() / ("index_files_fuzzer_" + std::to_string(getpid()));
        std::filesystem::create_directories(setup.folder);
        setup.media = trovix::test::fixture("if_small.ts");
        setup.video = setup.folder + "/input.vdx";
        setup.audio = setup.folder + "/input.adx";
        mpegInInfo* info = make_instance(0);
        if (mpegInOpen(info, setup.media.c_str()) != 0 ||
            mpegInSaveIdx(info, nullptr, setup.video.c_str()) != 0)
            __builtin_trap();
        setup.video_header = read_all(setup.video);
        setup.video_header.resize(sizeof(trovix::video_index_header));
        trovix::audio_index_header audio{};
        std::memcpy(audio.tag, trovix::kAudioIndexTag, sizeof audio.tag);
        audio.header_size = sizeof audio;
        audio.stream_kind = info->stream_kind;
        audio.stream_id = info->audio_streams[0].stream_id;
        audio.pid = info->audio_streams[0].pid;
        audio.audio_type = info->audio_type;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&audio);
        setup.audio_header.assign(bytes, bytes + sizeof audio);
        mpegInFree(info);
        return setup;
    }();
    return made;
}

void write(const std::string& path, const std::vector<uint8_t>& header, const uint8_t* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

volatile uint32_t sink;

void exercise(mpegInInfo& info) {
    const auto frames = static_cast<int32_t>(info.frame_count);
    if (info.video_present && frames > 0) {
        for (int32_t frame : {frames - 1, 0, frames / 2, frames / 3}) {
            if (mpegInSeekFrame(&info, static_cast<uint32_t>(frame)) == 0)
                sink = info.planes[0] ? info.planes[0][0] : 0;
        }
        for (int n = 0; n < 4 && mpegInGetNextFrame(&info) == 0; ++n) sink = info.width;
    }
    if (info.audio_present && info.total_samples > 0) {
        std::vector<uint8_t> samples(size_t{4096} * 8);
        for (int64_t sample : {info.total_samples - 1, int64_t{0}, info.total_samples / 2}) {
            mpegInSeekSample64(&info, samples.data(), sample, 1024);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Setup& made = setup();
    if (size < 2) return 0;
    const uint8_t choice = data[0];
    const size_t split = std::min<size_t>(size - 2, (size - 2) * data[1] / 255);
    const uint8_t* records = data + 2;
    const std::vector<uint8_t> none;
    write(made.video, choice & 2 ? made.video_header : none, records, split);
    const bool with_audio = (choice & 4) != 0;
    if (with_audio)
        write(made.audio, choice & 8 ? made.audio_header : none, records + split, size - 2 - split);
    mpegInInfo* info = make_instance(1);
    info->file_name = made.media.c_str();
    if (mpegInOpenMPEGIdx(info, with_audio ? made.audio.c_str() : nullptr, made.video.c_str(), choice & 1) ==
        0)
        exercise(*info);
    info->file_name = nullptr;
    mpegInFree(info);
    return 0;
}
