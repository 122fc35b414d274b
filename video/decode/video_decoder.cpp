// Making the video decoder of an open file and priming it with the stream's first sequence headers.
#include "video/decode/video_decoder.h"

#include "components/module_kinds.h"
#include "parsers/base/start_code.h"
#include "video/decode/decode_mpeg2.h"
#include "video/decode/decode_steps.h"
#include "video/pending/pending_codecs.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kSequenceExtensionId = 1;

struct CodecNeeds {
    VideoCodec codec;
    const char* name;  ///< As the texts name it.
    bool external_frame;
};

constexpr CodecNeeds kCodecNeeds[] = {
    {VideoCodec::vc1, "VC1", true},       {VideoCodec::j2k, "MJ2", true},
    {VideoCodec::mjpeg, "MJPEG", false},  {VideoCodec::dv, "DV", true},
    {VideoCodec::avc, "H264", true},      {VideoCodec::hevc, "HEVC", true},
    {VideoCodec::prores, "ProRes", true}, {VideoCodec::mpeg4, "MPEG4", true},
    {VideoCodec::mpeg, "MPEG", false},
};

const CodecNeeds& needs_of(VideoCodec codec) {
    for (const CodecNeeds& needs : kCodecNeeds) {
        if (needs.codec == codec) return needs;
    }
    return kCodecNeeds[std::size(kCodecNeeds) - 1];
}

/// Collects the sequence header up to the next start code, and the sequence extension when one follows.
Status collect_mpeg_sequence_header(mpegInInfo& info, HeaderBytes& header) {
    constexpr size_t kLookAhead = 1024;
    stream_reader& reader = video_reader_of(info);
    if (reader.next_start_code(0xFFFFFFFF, kSequenceHeaderCode) != kSequenceHeaderCode) {
        return host_of(info).fail("Unable to find MPEG sequence header");
    }
    const ByteSpan bytes = reader.peek(kLookAhead);
    size_t end = SPL::find_start_code(bytes, SPL::kStartCodeSize);
    if (end == bytes.size()) return host_of(info).fail("Unable to find MPEG end of sequence header");
    const ByteSpan next = bytes.subspan(end);
    if (next.size() > SPL::kStartCodeSize && SPL::has_start_code(next, kExtensionStartCode) &&
        next[SPL::kStartCodeSize] >> 4 == kSequenceExtensionId) {
        const size_t after = SPL::find_start_code(bytes, end + SPL::kStartCodeSize);
        if (after < bytes.size()) end = after;
    }
    if (end > HeaderBytes::kCapacity) {
        return host_of(info).fail("The MPEG sequence header of %d bytes is too long", int(end));
    }
    std::copy_n(bytes.begin(), end, header.bytes.begin());
    header.length = static_cast<uint8_t>(end);
    return kOk;
}

Status create_decoder_module(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    VideoDecoder& decoder = video_of(info).decoder;
    const VideoCodec codec = video_of(info).format.codec;
    if (codec != VideoCodec::mpeg) {
        return not_supported_yet(info, "Decoding this video codec");
    }
    if (!context.components.load(context.host, context.components.mp2v, module_kinds::mp2v_vdec)) {
        return context.host.fail("Unable to load the video decoder %s", module_kinds::mp2v_vdec.base_name);
    }
    decoder.stream.reset(context.components.mp2v.entries(context.host.callbacks(), 0, nullptr));
    if (decoder.stream && context.options.derived_reader) send_code(*decoder.stream, VIDEO_SET_SINGLE_THREAD);
    return kOk;
}

}  // namespace

Status find_first_video_header(mpegInInfo& info) {
    VideoState& video = video_of(info);
    stream_reader& reader = video_reader_of(info);
    const container_kind_flags& kind = info.context->source.kind;
    const int64_t start = kind.seeks_by_sample() ? 0 : video.timeline.video_start_byte;
    video.decoder.header_bytes = HeaderBytes{};
    if (!reader.seek_stream_reader(start) && reader.error)
        return host_of(info).fail("Unable to find sequence header");
    switch (video.format.codec) {
        case VideoCodec::mpeg:
        case VideoCodec::vc1: return collect_mpeg_sequence_header(info, video.decoder.header_bytes);
        case VideoCodec::prores:
        case VideoCodec::mjpeg: return kOk;
        default: return not_supported_yet(info, "The first headers of this video codec");
    }
}

Status init_video_decoder(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoDecoder& decoder = video.decoder;
    const Host& host = host_of(info);
    const VideoCodec codec = video.format.codec;
    const CodecNeeds& needs = needs_of(codec);
    if (needs.external_frame && !info.use_external_frame) {
        return host.fail("An external frame buffer must be used with %s video", needs.name);
    }
    if (create_decoder_module(info) != kOk) return kFailed;
    if (!decoder.stream) return host.fail("Unable to create video decoder");
    bufstream& stream = *decoder.stream;

    send_code(stream, DECODER_RESET);
    if (!call_decoder_hook(info, 1)) return kFailed;
    decoder.decoder_option_bits = 0;
    if (info.use_external_frame && !info.keep_coded_order)
        decoder.decoder_option_bits |= VIDEO_OPTION_DISPLAY_ORDER;
    if (info.context->source.kind.is_kvb) decoder.decoder_option_bits |= VIDEO_OPTION_KVB;
    if (codec == VideoCodec::avc && info.avc_decoder_option) decoder.decoder_option_bits |= VIDEO_OPTION_AVC;
    send_decoder_options(info);

    if (codec != VideoCodec::vc1 && codec != VideoCodec::prores) {
        send_code(stream, VIDEO_PARSE_SEQUENCE);
        if (find_first_video_header(info) != kOk) return kFailed;
        const ByteSpan headers = decoder.header_bytes.span();
        if (push_until_refused(stream, headers) == 0) return host.fail("Unable to find sequence header");
    }
    if (send_code(stream, DECODER_INIT_FRAME_PARSER) != 0)
        return host.fail("Could not find initialize frame parser");
    if (!info.use_external_frame) {
        if (!picture_geometry(info.output_fourcc, 2, 2)) {
            return host.fail("Unsupported fourcc type: 0x%08X", unsigned{info.output_fourcc});
        }
        frame_desc& frame = video.buffers.decoder_frame;
        frame.width = info.width;
        frame.height = info.height;
        frame.fourcc = info.output_fourcc;
    }
    return init_subpic_decoder(info);
}

void release_video_decoder(mpegInInfo& info) {
    VideoState* video = info.context->video;
    if (video) video->decoder.stream.reset();
    info.context->components.mp2v = {};
}

void select_video_functions(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.redeliver_picture = [](mpegInInfo&) {};
    if (video_of(info).format.codec != VideoCodec::mpeg) {
        // init_video_decoder refuses these codecs, so the slots are never reached.
        return;
    }
    if (info.context->options.mpeg2_no_reorder) {
        functions.decode_next_picture = decode_next_picture_no_reorder_mpeg2;
        functions.start_decode = start_decode_no_reorder_mpeg2;
        return;
    }
    functions.decode_next_picture = decode_next_picture_mpeg2;
    functions.start_decode = start_decode_mpeg2;
    functions.redeliver_picture = redeliver_picture_mpeg2;
}

}  // namespace trovix
