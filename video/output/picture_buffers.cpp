// The two buffer sets of an open, made for the picture size and the FourCC that the host asked for.
#include "video/output/picture_buffers.h"

#include "video/video_state.h"

namespace trovix {
namespace {

/// The fixed picture description of codecs whose headers have none.
void describe_fixed_pictures(mpegInInfo& info) {
    const VideoCodec codec = video_of(info).format.codec;
    // MPEG video belongs here only while the MPEG-2 flag is unset. For the remaining codecs the
    // fields keep what they already hold.
    const bool fixed = codec == VideoCodec::mpeg4 || codec == VideoCodec::j2k || codec == VideoCodec::dv ||
                       (codec == VideoCodec::mpeg && !info.mpeg2_video);
    if (!fixed) return;
    constexpr uint32_t kFramePicture = 3;
    constexpr uint32_t kMatrixBt601 = 5;
    info.picture_structure = kFramePicture;
    info.matrix_coefficients = kMatrixBt601;
    info.progressive_sequence = 1;
    info.progressive_frame = 1;
}

// Packed YUV is published through luma_stride, RGB through packed_stride, and the other of the two
// is 0. A 720 pixel wide YUY2 picture gives luma_stride 1440; in BGRA it gives packed_stride 2880.
void publish_geometry(mpegInInfo& info, const PictureGeometry& geometry) {
    const bool rgb = geometry.layout == PixelLayout::packed_rgb;
    info.packed_stride = rgb ? geometry.stride : 0;
    info.luma_stride = rgb ? 0 : geometry.stride;
    info.luma_rows = geometry.rows;
    info.chroma_stride = geometry.chroma_stride;
    info.chroma_rows = geometry.chroma_rows;
}

Status allocate_sets(mpegInInfo& info, PictureBuffers& buffers) {
    const Host& host = host_of(info);
    const auto geometry = picture_geometry(info.output_fourcc, info.width, info.height);
    if (!geometry) {
        // picture_geometry gives nothing both for an unknown FourCC and for an impossible size. A
        // 2x2 picture is possible in each known format, so this second call finds out which
        // message fits.
        if (!picture_geometry(info.output_fourcc, 2, 2)) {
            return host.fail("Unsupported fourcc type: 0x%08X", unsigned{info.output_fourcc});
        }
        return host.fail("Unsupported picture size %ux%u", unsigned{info.width}, unsigned{info.height});
    }
    const bool planar = geometry->layout == PixelLayout::planar_420;
    constexpr const char* kPlanarFailures[] = {"pic_buffer[0][0] malloc failed",
                                               "pic_buffer[1][0] malloc failed"};
    constexpr const char* kPackedFailures[] = {"pic_buffer[0] malloc failed", "pic_buffer[1] malloc failed"};
    // Must be set before the blanking below, because output_picture returns at once without a
    // geometry.
    buffers.geometry = geometry;
    // Size and FourCC are filled in here once; flip_picture_buffers later changes just the planes
    // and strides.
    buffers.decoder_frame =
        frame_desc{.width = geometry->width, .height = geometry->height, .fourcc = geometry->fourcc};
    for (int set = 0; set < 2; ++set) {
        if (!buffers.memory[set].allocate(host, geometry->size)) {
            return host.fail(planar ? kPlanarFailures[set] : kPackedFailures[set]);
        }
        buffers.sets[set] = geometry->planes_of(buffers.memory[set].data());
    }
    // Nothing is shown before it was written: both sets start black.
    for (int set = 0; set < 2; ++set) {
        // output_picture blanks the set that is not on display, so naming the other set as
        // displayed aims it at `set`.
        buffers.display_set = 1 - set;
        output_picture(info, nullptr);
    }
    buffers.display_set = 0;
    // The flip turns this into 0 and points decoder_frame at set 0. The host was last given set 1,
    // so the first decoded picture does not overwrite what it is shown.
    buffers.decode_set = 1;
    flip_picture_buffers(info);
    publish_geometry(info, *geometry);
    return kOk;
}

}  // namespace

Status alloc_picture_buffers(mpegInInfo& info) {
    VideoState& video = video_of(info);
    describe_fixed_pictures(info);
    empty_picture_store(info);
    video.buffers = PictureBuffers{};
    const OpenOptions& options = info.context->options;
    // Without an output FourCC nothing is decoded (coded frames only), so no picture needs a buffer.
    if (options.mode == OpenMode::named_file && !info.use_external_frame && info.output_fourcc != 0) {
        if (allocate_sets(info, video.buffers) != kOk) {
            // Drops a first block that was allocated before the second one failed, along with the
            // geometry.
            video.buffers = PictureBuffers{};
            return kFailed;
        }
    }
    video.decoder.held_frame_number = -1;
    video.decoder.held_ready = false;
    if (options.sr_mode) {
        if (create_gop_reader(info) != kOk) return kFailed;
        select_video_functions_sr(info);
        return kOk;
    }
    select_video_functions(info);
    return kOk;
}

void free_picture_buffers(mpegInInfo& info) {
    VideoState* video = info.context->video;
    if (!video) return;
    destroy_gop_reader(info);
    empty_picture_store(info);
    video->buffers = PictureBuffers{};
    // These pointers may lead into the blocks just released, so they are cleared with them.
    for (uint8_t*& plane : info.planes) plane = nullptr;
    info.packed_plane = nullptr;
    video->decoder.held_frame_number = -1;
    video->decoder.held_ready = false;
    video->playback.resync_pending = false;
    video->playback.leading_mode = false;
}

}  // namespace trovix
