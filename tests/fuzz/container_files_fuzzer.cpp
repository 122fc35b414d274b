// Opens the input as a media file through the container family and the host's I/O callbacks, then reads and
// seeks each stream, coded and decoded. The first byte chooses the file's extension, the next four seed the
// seeks and choose the layout of the first decoded picture of each stream, I420 or YUY2; the stream's other
// pictures are written in the other layout.
#include <trovix/container.h>
#include <trovix/frame_desc.h>

#include <vector>

#include "tests/fuzz/held_modules.h"
#include "tests/fuzz/memory_file.h"

namespace {

int quiet(void*, const char*, ...) { return 0; }

/// Pictures of up to the area of 720 x 608 (the largest of standard definition, D-10's) are written; larger
/// ones are decoded without being written. The writer takes the same paths at any size, and the backend took
/// 12 ms to convert a picture of 1920 x 1080 to YUY2. The buffer is made once: clearing it for every stream
/// would cost more than the stream's reading.
constexpr uint64_t kWrittenArea = 720 * 608;

std::vector<uint8_t>& picture_buffer() {
    static std::vector<uint8_t> buffer(kWrittenArea * 2);
    return buffer;
}

/// The stream's picture in the buffer, in I420 (the planes one after the other, the chroma ones of half the
/// width and height, rounded up) or in YUY2. False when it is not written.
bool describe_picture(const tvx_stream_info_t& info, bool planar, frame_desc& frame) {
    std::vector<uint8_t>& buffer = picture_buffer();
    frame.width = info.width;
    frame.height = info.height;
    const uint64_t luma = uint64_t{info.width} * info.height;
    if (luma > kWrittenArea) return false;
    if (!planar) {
        frame.fourcc = FOURCC_YUY2;
        frame.planes[0] = buffer.data();
        frame.strides[0] = static_cast<int32_t>(info.width * 2);
        return luma * 2 <= buffer.size();
    }
    const uint32_t chroma_width = (info.width + 1) / 2;
    const uint64_t chroma = uint64_t{chroma_width} * ((info.height + 1) / 2);
    if (luma + 2 * chroma > buffer.size()) return false;
    frame.fourcc = FOURCC_I420;
    frame.planes[0] = buffer.data();
    frame.planes[1] = buffer.data() + luma;
    frame.planes[2] = buffer.data() + luma + chroma;
    frame.strides[0] = static_cast<int32_t>(info.width);
    frame.strides[1] = frame.strides[2] = static_cast<int32_t>(chroma_width);
    return true;
}

/// Reads a few samples of one stream, seeks and reads again. The first picture is written in the layout that
/// the seed chooses and the others in the other one, as a host may change its frame between calls. The seeds
/// choose YUY2, which the backend's scaler took 0.6 ms to write for a picture of 352 x 288 (a quarter of the
/// run when every picture was written so), where a 4:2:0 picture is copied into I420.
void read_stream(trovixContext* context, uint32_t title, uint32_t index, const tvx_stream_info_t& info,
                 uint32_t mode, uint32_t seed) {
    tvx_stream_settings_t settings{};
    settings.title_idx = title;
    settings.stream_idx = index;
    settings.flags = mode;
    stream_instance* stream = trovixStreamNew(context, &settings, nullptr);
    if (!stream) return;
    const bool planar_first = (seed & 0x200) != 0;
    frame_desc first_frame{}, frame{};
    tvx_sample_settings_t first{};
    first.num_samples = 512;
    first.destination = picture_buffer().data();
    tvx_sample_settings_t sample = first;
    if (describe_picture(info, planar_first, first_frame)) first.p_frame = &first_frame;
    if (describe_picture(info, !planar_first, frame)) sample.p_frame = &frame;
    tvx_sample_info_t out{};
    trovixStreamGetNext(stream, &first, &out);
    for (int i = 0; i < 2; ++i) trovixStreamGetNext(stream, &sample, &out);
    tvx_seek_settings_t seek{};
    seek.position = info.sample_count > 0 ? static_cast<int64_t>(seed % uint64_t(info.sample_count)) : 0;
    seek.flags = (seed & 0x100) ? TVX_SEEK_TIME : 0;
    if (seek.flags) seek.position = static_cast<int64_t>(seed) * 1000;
    trovixStreamSeek(stream, &seek, &sample, &out);
    trovixStreamGetNext(stream, &sample, &out);
    trovixStreamFree(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trovix::fuzz;
    hold_modules_once(TROVIX_BIN_DIR);
    if (size < 5) return 0;
    MemoryFile file{data + 5, size - 5};
    callback_record callbacks{};
    callbacks.err_printf = quiet;
    callbacks.wrn_printf = quiet;
    callbacks.inf_printf = quiet;
    trovixContext* context = trovixCreate(&callbacks, nullptr);
    if (!context) return 0;
    tvx_open_settings_t open{};
    open.flags = TVX_OPEN_HOST_IO;
    open.io = {container_open,  nullptr,        container_seek, container_read,
               container_close, container_size, &file};
    const uint32_t seed =
        uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
    if (trovixFileOpen(context, name_for(data[0]), &open) == TVX_OK) {
        tvx_container_info_t container{};
        trovixGetContainerInfo(context, &container);
        for (uint32_t t = 0; t < container.title_count && t < 2; ++t) {
            tvx_title_info_t title{};
            if (trovixGetTitleInfo(context, static_cast<int32_t>(t), &title) != TVX_OK) continue;
            for (uint32_t s = 0; s < title.stream_count && s < 4; ++s) {
                tvx_stream_info_t info{};
                if (trovixGetStreamInfo(context, static_cast<int32_t>(t), static_cast<int32_t>(s), &info) !=
                    TVX_OK)
                    continue;
                read_stream(context, t, s, info, TVX_STREAM_CODED, seed);
                if (info.flags & TVX_INFO_DECODABLE) read_stream(context, t, s, info, 0, seed);
            }
        }
        trovixFileSleep(context);
        trovixFileWake(context);
        trovixFileClose(context);
    }
    trovixFree(context);
    return 0;
}
