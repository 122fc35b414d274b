// Making the video decoder of an open file and priming it with the stream's first sequence headers.
#include "video/decode/video_decoder.h"

#include "components/decoder_sessions.h"
#include "components/module_kinds.h"
#include "instance/context/stream_tables.h"
#include "parsers/base/start_code.h"
#include "parsers/vc1/sequence_layer.h"
#include "platform/os/os.h"
#include "video/decode/decode_codecs.h"
#include "video/decode/decode_mpeg2.h"
#include "video/decode/decode_steps.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kSequenceExtensionId = 1;
/// Of an H.263 picture: enough for the longest picture header up to its first block.
constexpr size_t kShortHeaderBytes = 16;

struct CodecNeeds {
    VideoCodec codec;
    /// The refusal of a codec whose pictures go to the host's frame buffer only; null for the others.
    const char* without_host_frame;
};

constexpr CodecNeeds kCodecNeeds[] = {
    {VideoCodec::vc1, "An external frame buffer must be used with VC1 video"},
    {VideoCodec::j2k, "An external frame buffer must be used with MJ2 video"},
    {VideoCodec::mjpeg, nullptr},
    {VideoCodec::dv, "An external frame buffer must be used with DV video"},
    {VideoCodec::avc, "An external frame buffer must be used with H264 video"},
    {VideoCodec::hevc, "An external frame buffer must be used with HEVC video"},
    {VideoCodec::prores, "An external frame buffer must be used with ProRes video"},
    {VideoCodec::mpeg4, "An external frame buffer must be used with MPEG4 video"},
    {VideoCodec::mpeg, nullptr},
};

const CodecNeeds& needs_of(VideoCodec codec) {
    for (const CodecNeeds& needs : kCodecNeeds) {
        if (needs.codec == codec) return needs;
    }
    return kCodecNeeds[std::size(kCodecNeeds) - 1];
}

/// Collects the sequence header up to the next start code, and the sequence extension when one follows.
}  // namespace

Status refuse_outside_sr(mpegInInfo& info) {
    const VideoCodec codec = video_of(info).format.codec;
    if (codec == VideoCodec::mpeg || codec == VideoCodec::avc) return kOk;
    // The group reader cuts MPEG-1/2 and AVC streams only. A codec that needs the host's frame buffer is
    // refused as outside SR mode, since SR mode delivers into the library's buffers alone.
    if (const char* refusal = needs_of(codec).without_host_frame) return host_of(info).fail(refusal);
    return host_of(info).fail("Motion JPEG video cannot be read with the use all frames option");
}

namespace {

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
    header.length = static_cast<uint32_t>(end);
    return kOk;
}

constexpr size_t kJpegFrameBytes = 8'388'608;
constexpr size_t kDvFrameBytes = 576'000;

/// Motion JPEG pictures are decoded by the module's frame entry; the instance still holds a bufstream, one
/// that takes every byte and answers every request.
bufstream* mjpeg_placeholder() {
    static bufstream placeholder{
        .available = [](bufstream*) -> uint32_t { return 0; },
        .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
        .commit = [](bufstream*, uint32_t) -> uint32_t { return 0; },
        .copy = [](bufstream*, uint8_t*, uint32_t count) -> uint32_t { return count; },
        .block_size = [](bufstream*) -> uint32_t { return 0; },
        .auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) -> uint32_t { return 0; },
        .reserved = [](bufstream*) -> uint32_t { return 0; },
        .release = [](bufstream*, uint32_t) {},
        .destroy = [](bufstream*) {},
    };
    return &placeholder;
}

Status allocate_frame_buffer(mpegInInfo& info, size_t size, const char* failure) {
    VideoDecoder& decoder = video_of(info).decoder;
    if (!decoder.frame_buffer.allocate(host_of(info), size)) return host_of(info).fail(failure, int(size));
    decoder.frame_bytes = 0;
    return kOk;
}

template <class Entries>
bool load_into(mpegInInfo& info, LoadedModule<Entries>& member, const ModuleKind& kind) {
    mpegInContext& context = *info.context;
    if (context.components.load(context.host, member, kind)) return true;
    context.host.fail("Unable to load the video decoder %s", kind.base_name);
    return false;
}

template <class Storage, class Settings>
bufstream* create_session_decoder(mpegInInfo& info, VideoDecoder& decoder) {
    mpegInContext& context = *info.context;
    uint32_t result = kOk;
    auto use = Storage::Instance().Acquire(Settings{}, context.components.paths, context.host, result);
    if (!use) return nullptr;
    bufstream* stream = use->CreateDecoder();
    decoder.session = std::shared_ptr<void>(use.release(), [](void* session) {
        typename Storage::Use(static_cast<decltype(use.get())>(session));
    });
    return stream;
}

/// Makes the decoder of the stream's codec, loading its module first.
Status create_decoder_module(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    MpegInComponentTable& components = context.components;
    VideoDecoder& decoder = video_of(info).decoder;
    const callback_record* callbacks = context.host.callbacks();
    switch (video_of(info).format.codec) {
        case VideoCodec::vc1:
            if (!load_into(info, components.vc1, module_kinds::vc1_vdec)) return kFailed;
            decoder.stream.reset(components.vc1.entries(callbacks, 0, nullptr));
            return kOk;
        case VideoCodec::j2k:
            if (!load_into(info, components.j2k, module_kinds::j2k_vdec)) return kFailed;
            if (allocate_frame_buffer(info, kJpegFrameBytes,
                                      "Unable to allocated %d bytes for a jpeg frame buffer") != kOk) {
                return kFailed;
            }
            decoder.stream.reset(components.j2k.entries(callbacks, 0, nullptr));
            // Each frame is polled for right after it is given: a decoder on frame threads would answer it
            // only frames later.
            if (decoder.stream) send_code(*decoder.stream, VIDEO_SET_SINGLE_THREAD);
            return kOk;
        case VideoCodec::mjpeg:
            if (!load_into(info, components.mjpg, module_kinds::mjpg_vdec)) return kFailed;
            if (allocate_frame_buffer(info, kJpegFrameBytes,
                                      "Unable to allocated %d bytes for a jpeg frame buffer") != kOk) {
                return kFailed;
            }
            decoder.stream.reset(mjpeg_placeholder());
            return kOk;
        case VideoCodec::dv:
            if (!components.load_dv(context.host, video_of(info).format.dv_frame_size)) {
                return context.host.fail("Unable to load the video decoder %s", "dv_vdec");
            }
            if (allocate_frame_buffer(info, kDvFrameBytes,
                                      "Unable to allocated %d bytes for a DV frame buffer") != kOk) {
                return kFailed;
            }
            decoder.dv_decoder = components.dv.entries.DVNewDec ? components.dv.entries.DVNewDec() : nullptr;
            if (!decoder.dv_decoder) return context.host.fail("Unable to create video decoder");
            // The frames are decoded through the frame entry; the placeholder takes the stream's requests.
            decoder.stream.reset(mjpeg_placeholder());
            return kOk;
        case VideoCodec::avc:
            decoder.stream.reset(
                create_session_decoder<AvcSessionStorage, AvcSessionSettings>(info, decoder));
            return kOk;
        case VideoCodec::hevc:
            decoder.stream.reset(
                create_session_decoder<HevcSessionStorage, HevcSessionSettings>(info, decoder));
            if (decoder.stream) send_code(*decoder.stream, VIDEO_SET_THREADING, VIDEO_THREADING_FRAMES);
            return kOk;
        case VideoCodec::prores:
            if (!load_into(info, components.prores, module_kinds::prores_vdec)) return kFailed;
            decoder.stream.reset(create_prores_decoder(components.prores, callbacks));
            return kOk;
        case VideoCodec::mpeg4:
            if (!load_into(info, components.mp4v, module_kinds::mp4v_vdec)) return kFailed;
            decoder.stream.reset(components.mp4v.entries(callbacks, 1, nullptr));
            return kOk;
        case VideoCodec::mpeg:
            if (!load_into(info, components.mp2v, module_kinds::mp2v_vdec)) return kFailed;
            decoder.stream.reset(components.mp2v.entries(callbacks, 0, nullptr));
            if (decoder.stream && context.options.derived_reader)
                send_code(*decoder.stream, VIDEO_SET_SINGLE_THREAD);
            return kOk;
    }
    return kFailed;
}

/// JPEG 2000 decodes whole pictures, with a thread for each processor that the process may use.
void configure_j2k(mpegInInfo& info, bufstream& stream) {
    send_code(stream, DECODER_RESET);
    send_code(stream, DECODER_SET_SETTINGS, J2K_DEFAULT_SETTINGS);
    j2k_decoder_options options{};
    options.whole_picture = 1;
    exchange_record(stream, DECODER_SET_OPTIONS, options);
    send_code(stream, VIDEO_SET_THREAD_COUNT, get_cpu_count(CpuCount::process_affinity));
    send_code(stream, VIDEO_PARSE_SEQUENCE);
    (void)info;
}

/// Appends the unit that starts at the reader's start code, up to the next start code, and passes it.
Status append_unit(mpegInInfo& info, HeaderBytes& header, size_t start_code_bytes, const char* missing_end,
                   bool nal_unit) {
    // A picture parameter set with its scaling lists runs to some hundreds of bytes.
    constexpr size_t kLookAhead = 8192;
    stream_reader& reader = video_reader_of(info);
    const ByteSpan bytes = reader.peek(kLookAhead);
    const size_t next = SPL::find_start_code(bytes, start_code_bytes);
    if (next == bytes.size() && bytes.size() == kLookAhead) return host_of(info).fail(missing_end);
    // The zero bytes after a NAL unit are the byte stream's (ITU-T H.264 B.1), not the unit's: AVC-Intra
    // pads its parameter sets to 256 bytes with them.
    size_t end = next;
    if (nal_unit) {
        while (end > start_code_bytes + 1 && bytes[end - 1] == 0) --end;
    }
    if (header.length + end > HeaderBytes::kCapacity) {
        return host_of(info).fail("The first video headers are longer than %d bytes",
                                  int(HeaderBytes::kCapacity));
    }
    std::copy_n(bytes.begin(), end, header.bytes.begin() + header.length);
    header.length = static_cast<uint32_t>(header.length + end);
    reader.skip_bytes(std::max<size_t>(next, 1));
    return kOk;
}

/// The first NAL unit of each type in turn, each with its 00 00 01 start code.
Status collect_parameter_sets(mpegInInfo& info, HeaderBytes& header, std::span<const uint8_t> types,
                              bool hevc, std::span<const char* const> missing) {
    stream_reader& reader = video_reader_of(info);
    for (size_t which = 0; which < types.size(); ++which) {
        for (;;) {
            const uint32_t code = reader.next_start_code(0xFFFFFF00, 0x00000100);
            if (code == 0) return host_of(info).fail(missing[which]);
            const uint8_t type = hevc ? (code >> 1) & 0x3F : code & 0x1F;
            if (type == types[which]) break;
            reader.skip_bytes(3);
        }
        if (append_unit(info, header, 3, missing[which], true) != kOk) return kFailed;
    }
    return kOk;
}

/// MPEG-4 Part 2: from the first visual object sequence, visual object or video object layer start code up
/// to the next user data after a video object layer, group of VOP or VOP start code; for short video
/// headers their first 6 bytes.
Status collect_mpeg4_headers(mpegInInfo& info, HeaderBytes& header) {
    stream_reader& reader = video_reader_of(info);
    if (video_of(info).format.mpeg4_short_header) {
        if (reader.next_start_code(0xFFFFFC00, 0x00008000) == 0)
            return host_of(info).fail("Unable to find short video header");
        // The picture header is all the sequence there is; the decoder reads its size from it, and with
        // the extended picture type and a custom format it runs to some 12 bytes.
        const ByteSpan bytes = reader.peek(kShortHeaderBytes);
        if (bytes.size() < 6) return host_of(info).fail("Unable to find short video header");
        std::copy(bytes.begin(), bytes.end(), header.bytes.begin());
        header.length = static_cast<uint32_t>(bytes.size());
        return kOk;
    }
    for (;;) {
        const uint32_t code = reader.next_start_code();
        if (code == 0) return host_of(info).fail("Unable to find MPEG4 VOS, VO or VOL");
        const uint8_t id = code & 0xFF;
        if (id == 0xB0 || id == 0xB5 || (id >= 0x20 && id <= 0x2F)) break;
        reader.skip_bytes(4);
    }
    // User data may follow the visual object sequence and visual object headers as well as the video object
    // layer (ISO/IEC 14496-2, 6.2.2): the headers run on to the first user data after a video object layer,
    // or to the first group of VOP or VOP.
    const ByteSpan bytes = reader.peek(HeaderBytes::kCapacity + 4);
    bool layer_seen = bytes.size() > 3 && (bytes[3] & 0xF0) == 0x20;
    for (size_t end = SPL::find_start_code(bytes, 4); end + 3 < bytes.size();
         end = SPL::find_start_code(bytes, end + 4)) {
        const uint8_t id = bytes[end + 3];
        if ((id & 0xF0) == 0x20) layer_seen = true;
        if ((id == 0xB2 && layer_seen) || id == 0xB3 || id == 0xB6) {
            if (end > HeaderBytes::kCapacity) break;
            std::copy_n(bytes.begin(), end, header.bytes.begin());
            header.length = static_cast<uint32_t>(end);
            return kOk;
        }
    }
    return host_of(info).fail("Unable to find MPEG4 VOP");
}

/// JPEG 2000: from the SOC marker up to the first SOT marker.
Status collect_j2k_headers(mpegInInfo& info, HeaderBytes& header) {
    const ByteSpan bytes = video_reader_of(info).peek(HeaderBytes::kCapacity + 2);
    size_t soc = 0;
    while (soc + 1 < bytes.size() && !(bytes[soc] == 0xFF && bytes[soc + 1] == 0x4F)) ++soc;
    if (soc + 1 >= bytes.size()) return host_of(info).fail("Unable to find J2K SOC");
    for (size_t sot = soc + 2; sot + 1 < bytes.size(); ++sot) {
        if (bytes[sot] != 0xFF || bytes[sot + 1] != 0x90) continue;
        if (sot - soc > HeaderBytes::kCapacity) break;
        std::copy(bytes.begin() + int64_t(soc), bytes.begin() + int64_t(sot), header.bytes.begin());
        header.length = static_cast<uint32_t>(sot - soc);
        return kOk;
    }
    return host_of(info).fail("Unable to find J2K SOT");
}

/// DV: the header section's first DIF block.
Status collect_dv_header(mpegInInfo& info, HeaderBytes& header) {
    constexpr size_t kDifBlock = 80;
    const ByteSpan bytes = video_reader_of(info).peek(144'000);
    for (size_t block = 0; block + kDifBlock <= bytes.size(); block += kDifBlock) {
        if (bytes[block] == 0x1F && bytes[block + 1] == 0x07 && bytes[block + 2] == 0x00) {
            std::copy_n(bytes.begin() + int64_t(block), kDifBlock, header.bytes.begin());
            header.length = kDifBlock;
            return kOk;
        }
    }
    return host_of(info).fail("Unable to find SOC");
}

}  // namespace

void send_vc1_sequence(mpegInInfo& info, bufstream& stream) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::video);
    const ByteSpan bytes = entry ? entry->config_bytes() : ByteSpan();
    if (!bytes.empty() && bytes.size() <= VIDEO_MAX_CODEC_BYTES) {
        stream.auxinfo(&stream, 0, VIDEO_SET_CODEC_BYTES, const_cast<uint8_t*>(bytes.data()),
                       uint32_t(bytes.size()));
    }
    VideoDecoder& decoder = video_of(info).decoder;
    decoder.frames_without_start_codes = SPL_VC1::IsStructC(bytes);
    decoder.frame_end_chunk = UINT64_MAX;
    uint32_t size = (info.height & 0xFFFF) << 16 | (info.width & 0xFFFF);
    exchange_record(stream, VIDEO_SET_CODED_SIZE, size);
}

Status find_first_video_header(mpegInInfo& info) {
    VideoState& video = video_of(info);
    stream_reader& reader = video_reader_of(info);
    const container_kind_flags& kind = info.context->source.kind;
    const int64_t start = kind.seeks_by_sample() ? 0 : video.timeline.video_start_byte;
    HeaderBytes& header = video.decoder.header_bytes;
    header = HeaderBytes{};
    if (!reader.seek_stream_reader(start) && reader.error)
        return host_of(info).fail("Unable to find sequence header");
    switch (video.format.codec) {
        case VideoCodec::mpeg: return collect_mpeg_sequence_header(info, header);
        case VideoCodec::prores:
        case VideoCodec::mjpeg: return kOk;
        case VideoCodec::avc: {
            constexpr uint8_t kTypes[] = {7, 8};
            constexpr const char* kMissing[] = {"Unable to find AVC SPS", "Unable to find AVC PPS"};
            return collect_parameter_sets(info, header, kTypes, false, kMissing);
        }
        case VideoCodec::hevc: {
            constexpr uint8_t kTypes[] = {32, 33, 34};
            constexpr const char* kMissing[] = {"Unable to find HEVC VPS", "Unable to find HEVC SPS",
                                                "Unable to find HEVC PPS"};
            return collect_parameter_sets(info, header, kTypes, true, kMissing);
        }
        case VideoCodec::mpeg4: return collect_mpeg4_headers(info, header);
        case VideoCodec::j2k: return collect_j2k_headers(info, header);
        case VideoCodec::dv: return collect_dv_header(info, header);
        case VideoCodec::vc1: {
            constexpr uint32_t kVc1SequenceHeader = 0x0000010F;
            if (reader.next_start_code(0xFFFFFFFF, kVc1SequenceHeader) == 0)
                return host_of(info).fail("Unable to find VC1 SEQ");
            return append_unit(info, header, 4, "Unable to find end of VC1 SEQ", false);
        }
    }
    return kFailed;
}

namespace {

/// Ends the sequence-level headers and starts the pictures, as the decoder of each codec takes it
/// (trovix/module/video_decoder.h); non-zero when the headers do not let the pictures be decoded.
uint32_t start_frame_parser(VideoCodec codec, bufstream& stream) {
    switch (codec) {
        case VideoCodec::hevc: return send_code(stream, DECODER_SET_OUTPUT);
        case VideoCodec::prores: return 0;
        case VideoCodec::mpeg4: {
            mpeg4_frame_parser_record record{};
            return exchange_record(stream, DECODER_INIT_FRAME_PARSER, record);
        }
        default: return send_code(stream, DECODER_INIT_FRAME_PARSER);
    }
}

}  // namespace

Status init_video_decoder(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoDecoder& decoder = video.decoder;
    const Host& host = host_of(info);
    const VideoCodec codec = video.format.codec;
    const CodecNeeds& needs = needs_of(codec);
    // In SR mode AVC pictures are copied into the library's buffers, as every SR picture is delivered.
    const bool sr_avc = codec == VideoCodec::avc && info.context->options.sr_mode;
    if (needs.without_host_frame && !info.use_external_frame && !sr_avc)
        return host.fail(needs.without_host_frame);
    if (create_decoder_module(info) != kOk) return kFailed;
    if (!decoder.stream) return host.fail("Unable to create video decoder");
    bufstream& stream = *decoder.stream;
    if (codec == VideoCodec::j2k) configure_j2k(info, stream);
    // These decode whole frames through a function of their module, with no stream to hand headers to.
    if (codec == VideoCodec::j2k || codec == VideoCodec::dv || codec == VideoCodec::mjpeg)
        return find_first_video_header(info);

    send_code(stream, DECODER_RESET);
    if (!call_decoder_hook(info, 1)) return kFailed;
    if (codec == VideoCodec::vc1) send_vc1_sequence(info, stream);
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
    decoder.avc_setting = codec == VideoCodec::avc ? info.avc_decoder_setting : 0;
    if (decoder.avc_setting != 0) send_code(stream, VIDEO_SET_AVC_SETTING, decoder.avc_setting);
    if (start_frame_parser(codec, stream) != 0) return host.fail("Could not find initialize frame parser");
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
    MpegInComponentTable& components = info.context->components;
    if (video) {
        VideoDecoder& decoder = video->decoder;
        decoder.stream.reset();
        if (decoder.dv_decoder && components.dv.entries.DVDoneDec)
            components.dv.entries.DVDoneDec(decoder.dv_decoder);
        decoder.dv_decoder = nullptr;
        // The session's decoders are closed before it is given back.
        decoder.session.reset();
        decoder.frame_buffer.reset();
        decoder.frame_bytes = 0;
    }
    components.mp2v = {};
    components.mp4v = {};
    components.prores = {};
    components.j2k = {};
    components.vc1 = {};
    components.mjpg = {};
    components.dv = {};
}

void select_video_functions(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.redeliver_picture = [](mpegInInfo&) {};
    struct Operations {
        VideoCodec codec;
        Status (*decode)(mpegInInfo&, int32_t, bool);
        Status (*start)(mpegInInfo&, const start_request&);
    };
    constexpr Operations kByCodec[] = {
        {VideoCodec::avc, decode_next_picture_h264, start_decode_h264},
        {VideoCodec::hevc, decode_next_picture_hevc, start_decode_hevc},
        {VideoCodec::prores, decode_next_picture_prores, start_decode_prores},
        {VideoCodec::mpeg4, decode_next_picture_mpeg4, start_decode_mpeg4},
        {VideoCodec::j2k, decode_next_picture_j2k, start_decode_j2k},
        {VideoCodec::mjpeg, decode_next_picture_mjpeg, start_decode_generic},
        {VideoCodec::dv, decode_next_picture_dv, start_decode_generic},
        {VideoCodec::vc1, decode_next_picture_vc1, start_decode_vc1},
    };
    const VideoCodec codec = video_of(info).format.codec;
    for (const Operations& operations : kByCodec) {
        if (operations.codec != codec) continue;
        functions.decode_next_picture = operations.decode;
        functions.start_decode = operations.start;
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
