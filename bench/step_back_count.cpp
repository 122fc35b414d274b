// How many pictures the video decoder decodes for a host that steps backwards, frame by frame, from the end
// of a file (mpegInSeekFrame of N-1, N-2, ...), against one that reads the same frames in order after one
// seek. The count is the decoder's own (VIDEO_GET_DECODED_COUNT), without the pictures decoded by the open.
//
// usage: step_back_count FILE GROUP [--frames N] [--index] [--in-order]
//   GROUP: the pictures of a group of the file; N: the frames stepped through (default 100); --index opens
//   in index mode; --in-order seeks to the first of the N frames and reads on instead.
// Prints "decoded=D", "groups=G" (N / GROUP) and "per_group=P" (D / G).
#include <trovix/module/video_decoder.h>
#include <trovix/mpegin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "step_back_count: error: %s\n", what);
    return 1;
}

bool decoded_so_far(mpegInInfo* info, uint64_t& count) {
    bufstream* decoder = mpegInGetVideoDecoderInstance(info);
    return decoder && decoder->auxinfo(decoder, 0, VIDEO_GET_DECODED_COUNT, &count, sizeof count) == 0;
}

constexpr const char* kUsage = "usage: step_back_count FILE GROUP [--frames N] [--index] [--in-order]\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* file = argv[1];
    const double group = std::strtod(argv[2], nullptr);
    uint32_t frames = 100;
    bool index = false;
    bool in_order = false;
    for (int at = 3; at < argc; ++at) {
        if (std::strcmp(argv[at], "--frames") == 0 && at + 1 < argc) {
            frames = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 10));
        } else if (std::strcmp(argv[at], "--index") == 0) {
            index = true;
        } else if (std::strcmp(argv[at], "--in-order") == 0) {
            in_order = true;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (group <= 0 || frames == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    mpegInInfo* info = mpegInCreate(nullptr, nullptr);
    if (!info) return fail("the instance could not be made");
    info->output_fourcc = FOURCC_I420;
    info->output_flags = MPEGIN_OUTPUT_VIDEO;
    info->scan_mode = index ? 0 : 1;
    // Every codec but MPEG-1/2 needs a frame of the host's; MPEG-2 is read through the library's buffers.
    info->use_external_frame = 1;
    if (mpegInOpen(info, file) != 0) return fail("open");
    const bool host_frame = !info->mpeg2_video;
    if (!host_frame) {
        mpegInClose(info);
        info->use_external_frame = 0;
        if (mpegInOpen(info, file) != 0) return fail("open");
    }
    if (info->frame_count < frames) return fail("too few frames");
    const uint32_t width = info->width;
    const uint32_t height = info->height;
    std::vector<uint8_t> bytes(size_t{width} * height * 3 / 2 + width + height + 2);
    frame_desc frame{};
    frame.width = width;
    frame.height = height;
    frame.fourcc = FOURCC_I420;
    frame.planes[0] = bytes.data();
    frame.planes[1] = frame.planes[0] + size_t{width} * height;
    frame.planes[2] = frame.planes[1] + size_t{(width + 1) / 2} * ((height + 1) / 2);
    frame.strides[0] = static_cast<int32_t>(width);
    frame.strides[1] = frame.strides[2] = static_cast<int32_t>((width + 1) / 2);
    if (host_frame) info->external_frame_desc = &frame;

    uint64_t before = 0;
    uint64_t after = 0;
    if (!decoded_so_far(info, before)) return fail("the decoder does not count its pictures");
    const uint32_t last = info->frame_count - 1;
    if (in_order) {
        if (mpegInSeekFrame(info, last - (frames - 1)) != 0) return fail("seek");
        for (uint32_t step = 1; step < frames; ++step) {
            if (mpegInGetNextFrame(info) != 0) return fail("next frame");
        }
    } else {
        for (uint32_t step = 0; step < frames; ++step) {
            if (mpegInSeekFrame(info, last - step) != 0) return fail("seek");
        }
    }
    if (!decoded_so_far(info, after)) return fail("the decoder does not count its pictures");
    const double groups = frames / group;
    std::printf("decoded=%llu\ngroups=%.2f\nper_group=%.1f\n",
                static_cast<unsigned long long>(after - before), groups,
                static_cast<double>(after - before) / groups);
    mpegInClose(info);
    mpegInFree(info);
    return 0;
}
