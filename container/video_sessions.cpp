// The decoder sessions of video stream instances: one module and decoder object per instance, driven through
// its bufstream (or, for DV and Motion JPEG, through its frame entry points) picture by picture.
#include <trovix/module/video_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/module_kinds.h"
#include "container/decoder_session.h"
#include "container/header_blocks.h"
#include "container/stream_instance.h"
#include "core/os/os.h"
#include "parsers/vc1/sequence_layer.h"
#include "video/detection/detect_video_stream.h"
#include "video/output/picture_buffers.h"

namespace trovix {
namespace {

/// Pushes without a picture and without any byte taken before the session gives up on the decoder.
constexpr int kStalledRounds = 64;
/// Empty pushes of a flush.
constexpr int kFlushTries = 3;
/// Of an HEVC flush, which goes on while the decoder says pictures are still to come.
constexpr int kLongFlushTries = 256;
// A starting size: next_dv_frame lets collect_frame grow the buffer.
constexpr size_t kDvFrameBufferBytes = 576000;
// A fixed limit of 8 MiB for Motion JPEG and JPEG 2000. collect_frame refuses a larger coded frame
// for them.
constexpr size_t kJpegFrameBufferBytes = 0x800000;
// One bit alone is not a finished picture: the push loops go on until the decoder shows both in
// the same status.
constexpr uint32_t kStatusBothReady = uint32_t{DECODER_OUTPUT_READY} | uint32_t{VIDEO_STATUS_COMPLETE};

// Chosen once per stream by codec_of. The bufstream sessions take it as a template argument, so
// each codec gets its own open, configure and next functions.
enum class Codec { avc, mvc, hevc, mpeg2, mpeg4, vc1, vc3, prores, dv, j2k, mjpeg };

// The picture flags of a delivered sample.
enum PictureFlag : uint32_t {
    kFlagErrors = 0x1,
    kFlagAvcMessage = 0x10,
    kFlagTopField = 0x20,
    kFlagBottomField = 0x40,
    kFlagFrame = 0x80,
    kFlagProgressive = 0x100,
    kFlagInterlaced = 0x200,
    kFlagTopFirst = 0x400,
    kFlagBottomFirst = 0x800,
    kFlagRepeatField = 0x1000,
    // The base of three bits: picture_flags shifts it by the kind of second field, so 0x4000 and
    // 0x8000 are in use too although they have no names here.
    kFlagSecondTop = 0x2000,
    kFlagUnpaired = 0x10000,
    kFlagViewsRepeated = 0x20000,
};

// A text is null where the codec's path pushes no configuration at that point and so has nothing
// to report.
struct CodecTraits {
    uint32_t header_bytes;    ///< Of the header block handed out.
    size_t picture_offset;    ///< Of the copied picture record in the header block.
    const char* header_text;  ///< When the configuration is not taken at open.
    const char* resend_text;  ///< When it is not taken after a seek.
};

// Decides which module is loaded and which functions drive it, so it must agree with
// video_module_present. An AVC stream with two or more views goes to the MVC session. The default
// takes MPEG-1 and MPEG-2 video, and any type without a case.
Codec codec_of(const stream_instance& stream) {
    switch (stream.item->format.stream_type) {
        case STREAM_AVC: return stream.item->view_count >= 2 ? Codec::mvc : Codec::avc;
        case STREAM_MVC: return Codec::mvc;
        case STREAM_HEVC: return Codec::hevc;
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263: return Codec::mpeg4;
        case STREAM_VC1: return Codec::vc1;
        case STREAM_VC3: return Codec::vc3;
        case STREAM_PRORES: return Codec::prores;
        case STREAM_DV: return Codec::dv;
        case STREAM_J2K: return Codec::j2k;
        case STREAM_MJPEG: return Codec::mjpeg;
        default: return Codec::mpeg2;
    }
}

// The collectors write the members of a block at their offsets in session.header_block. The AVC
// block includes the field pair record at its end, which has to fit although the host is not given
// it.
static_assert(sizeof(AvcHeaderBlock) <= kHeaderBlockBytes);

// Block must have a member named picture; picture_record finds the copied record through its
// offset.
template <class Block>
constexpr CodecTraits block_traits(const char* header_text, const char* resend_text) {
    return {sizeof(Block), offsetof(Block, picture), header_text, resend_text};
}

CodecTraits traits_of(Codec codec) {
    switch (codec) {
        case Codec::avc:
        case Codec::mvc:
            // The field pair record at the end is not handed out.
            return {offsetof(AvcHeaderBlock, field_pair), offsetof(AvcHeaderBlock, picture),
                    "Unable to find AVC SPS header", "Unable to send AVC decoder config to decoder"};
        case Codec::hevc:
            return block_traits<FormatHeaderBlock>("Unable to find HEVC SPS header",
                                                   "Unable to send HEVC decoder config to decoder");
        case Codec::mpeg2:
            return block_traits<MpegHeaderBlock>("Unable to find MPEG sequence header",
                                                 "Unable to find MPEG sequence header");
        case Codec::mpeg4:
            return block_traits<Mpeg4HeaderBlock>("Unable to find MPEG4 sequence header", nullptr);
        case Codec::vc1: return block_traits<Vc1HeaderBlock>(nullptr, nullptr);
        case Codec::vc3: return block_traits<Vc3HeaderBlock>(nullptr, nullptr);
        case Codec::prores: return block_traits<FormatHeaderBlock>(nullptr, nullptr);
        // DV, JPEG 2000 and Motion JPEG have no picture record, so their offset is a placeholder.
        // picture_flags returns before it would use it.
        case Codec::dv: return {kDvHeaderBlockBytes, 0, nullptr, nullptr};
        case Codec::j2k:
        case Codec::mjpeg: return {0, 0, nullptr, nullptr};
    }
    return {};
}

using DecoderHook = int32_t (*)(void* user, void* decoder, uint32_t first);

/// The host's hook on the decoder: true when it refuses.
bool hook_refuses(stream_instance& stream, uint32_t first) {
    // A stream without a hook is never refused. `first` is 1 when the decoder has just been opened
    // and 0 when a seek configures it again.
    auto* hook = reinterpret_cast<DecoderHook>(stream.settings.decoder_hook);
    return hook && hook(stream.settings.decoder_hook_user, stream.session.decoder.get(), first) != 0;
}

uint32_t status_of(stream_instance& stream, Codec codec) {
    // VC-3 is asked with its own code, but the answer is tested with the same bits as that of the
    // other codecs.
    const uint32_t code = codec == Codec::vc3 ? uint32_t{DECODER_STATUS} : uint32_t{VIDEO_STATUS};
    return send_code(*stream.session.decoder, code);
}

/// Copies `size` bytes of the record that the decoder hands out for `code` to `offset` of the header block.
bool copy_handed_out(stream_instance& stream, uint32_t code, size_t offset, size_t size) {
    // When the decoder has no such record the block is left alone and still shows the earlier one.
    // Callers that alter the copied record afterwards must therefore check the result.
    const uint8_t* record = nullptr;
    if (query_address(*stream.session.decoder, code, record) != 0 || !record) return false;
    std::memcpy(stream.session.header_block + offset, record, size);
    return true;
}

/// Has the decoder fill `size` bytes at `offset` of the header block itself.
void fill_from_decoder(stream_instance& stream, uint32_t code, size_t offset, size_t size) {
    // The decoder writes straight into the block and its answer is not looked at. `size` has to be
    // that of the member at `offset`.
    bufstream& decoder = *stream.session.decoder;
    decoder.auxinfo(&decoder, 0, code, stream.session.header_block + offset, static_cast<uint32_t>(size));
}

uint32_t header_u32(const stream_instance& stream, size_t offset) {
    uint32_t value = 0;
    // Copied bytewise, so the offset need not be aligned.
    std::memcpy(&value, stream.session.header_block + offset, 4);
    return value;
}

/// Where a record of the decoder goes in the header block.
#define TROVIX_BLOCK_PART(Block, member) offsetof(Block, member), sizeof(Block::member)

// The block lives as long as the session, so parameter sets announced once stay in it for the
// pictures that follow. The field pair record is fetched for plain AVC alone, whose branch in
// picture_flags reads it.
void collect_avc_headers(stream_instance& stream, Codec codec, bool sequence, bool gop, bool picture) {
    if (sequence) copy_handed_out(stream, VIDEO_GET_AVC_SPS, TROVIX_BLOCK_PART(AvcHeaderBlock, sps));
    if (gop) copy_handed_out(stream, VIDEO_GET_GOP, TROVIX_BLOCK_PART(AvcHeaderBlock, gop));
    if (!picture) return;
    copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(AvcHeaderBlock, picture));
    copy_handed_out(stream, VIDEO_GET_AVC_PPS, TROVIX_BLOCK_PART(AvcHeaderBlock, pps));
    fill_from_decoder(stream, VIDEO_GET_USER_DATA, TROVIX_BLOCK_PART(AvcHeaderBlock, user_data));
    if (codec == Codec::avc)
        fill_from_decoder(stream, VIDEO_GET_AVC_FIELD_PAIR, TROVIX_BLOCK_PART(AvcHeaderBlock, field_pair));
}

void collect_mpeg_headers(stream_instance& stream, bool sequence, bool gop, bool picture) {
    uint8_t* block = stream.session.header_block;
    if (sequence) {
        std::memset(block, 0, offsetof(MpegHeaderBlock, extension));
        copy_handed_out(stream, VIDEO_GET_SEQUENCE, TROVIX_BLOCK_PART(MpegHeaderBlock, sequence));
        copy_handed_out(stream, VIDEO_GET_SEQUENCE_EXTENSION, TROVIX_BLOCK_PART(MpegHeaderBlock, extension));
        copy_handed_out(stream, VIDEO_GET_DISPLAY_EXTENSION, TROVIX_BLOCK_PART(MpegHeaderBlock, display));
    }
    if (gop) copy_handed_out(stream, VIDEO_GET_GOP, TROVIX_BLOCK_PART(MpegHeaderBlock, gop));
    if (!picture) return;
    copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(MpegHeaderBlock, picture));
    // The user data stays that of the last picture that had any.
    video_user_data user{};
    bufstream& decoder = *stream.session.decoder;
    decoder.auxinfo(&decoder, 0, VIDEO_GET_USER_DATA, &user, sizeof user);
    if (user.size != 0) std::memcpy(block + offsetof(MpegHeaderBlock, user_data), &user, sizeof user);
}

void collect_mpeg4_headers(stream_instance& stream, bool sequence, bool picture) {
    if (picture)
        fill_from_decoder(stream, VIDEO_GET_USER_DATA, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, user_data));
    if (sequence) copy_handed_out(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, format));
    // The change below is made only on a freshly copied record.
    if (picture && copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, picture))) {
        // The picture type is copied over frame_pred_frame_dct.
        uint8_t* picture_at = stream.session.header_block + offsetof(Mpeg4HeaderBlock, picture);
        std::memcpy(picture_at + offsetof(video_picture_record, frame_pred_frame_dct),
                    picture_at + offsetof(video_picture_record, picture_type), 4);
    }
}

void collect_vc1_headers(stream_instance& stream, bool picture) {
    if (!picture) return;
    fill_from_decoder(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(Vc1HeaderBlock, format));
    if (!copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Vc1HeaderBlock, picture))) return;
    // The coding types, which VC-1 counts from 0, are handed out counted from 1.
    for (const size_t field : {offsetof(video_picture_record, picture_coding_type),
                               offsetof(video_picture_record, picture_type)}) {
        const size_t at = offsetof(Vc1HeaderBlock, picture) + field;
        // The record has just been copied again, so the 1 is added to the decoder's own value and
        // does not pile up from picture to picture. A coded 0 is handed out as 1.
        uint32_t value = header_u32(stream, at) + 1;
        std::memcpy(stream.session.header_block + at, &value, 4);
    }
}

// The status bits say what is new, and only that is copied. It must run on the status of each
// push, before picture_flags reads the block; a sequence bit that is passed over would leave the
// old sequence in it.
void collect_headers(stream_instance& stream, Codec codec, uint32_t status) {
    const bool sequence = (status & VIDEO_STATUS_NEW_SEQUENCE) != 0;
    const bool gop = (status & VIDEO_STATUS_NEW_GOP) != 0;
    const bool picture = (status & DECODER_OUTPUT_READY) != 0;
    switch (codec) {
        case Codec::avc:
        case Codec::mvc: collect_avc_headers(stream, codec, sequence, gop, picture); break;
        case Codec::hevc:
            if (sequence)
                copy_handed_out(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(FormatHeaderBlock, format));
            if (picture)
                copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(FormatHeaderBlock, picture));
            break;
        case Codec::mpeg2: collect_mpeg_headers(stream, sequence, gop, picture); break;
        case Codec::mpeg4: collect_mpeg4_headers(stream, sequence, picture); break;
        case Codec::vc1: collect_vc1_headers(stream, picture); break;
        case Codec::vc3:
            // VC-3 takes its sequence record along with each picture and does not wait for the
            // new-sequence bit.
            if (!picture) break;
            copy_handed_out(stream, VIDEO_GET_SEQUENCE, TROVIX_BLOCK_PART(Vc3HeaderBlock, sequence));
            copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Vc3HeaderBlock, picture));
            break;
        case Codec::prores:
            if (sequence)
                copy_handed_out(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(FormatHeaderBlock, format));
            if (picture &&
                copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(FormatHeaderBlock, picture))) {
                // Written over the decoder's value once the record is in place, in keeping with
                // picture_flags, which gives every ProRes picture the top field flag.
                const uint32_t structure = VIDEO_TOP_FIELD;
                std::memcpy(stream.session.header_block + offsetof(FormatHeaderBlock, picture) +
                                offsetof(video_picture_record, picture_structure),
                            &structure, 4);
            }
            break;
        case Codec::dv:
        case Codec::j2k:
        case Codec::mjpeg: break;
    }
}

#undef TROVIX_BLOCK_PART

// Refers into the header block, so what it shows changes with the next collect_headers.
const video_picture_record& picture_record(const stream_instance& stream, Codec codec) {
    return *reinterpret_cast<const video_picture_record*>(stream.session.header_block +
                                                          traits_of(codec).picture_offset);
}

uint32_t structure_flag(uint32_t structure) {
    switch (structure) {
        case VIDEO_TOP_FIELD: return kFlagTopField;
        case VIDEO_BOTTOM_FIELD: return kFlagBottomField;
        case VIDEO_FRAME_PICTURE: return kFlagFrame;
        default: return 0;
    }
}

uint32_t field_order_flag(uint32_t top_field_first) {
    return top_field_first ? kFlagTopFirst : kFlagBottomFirst;
}

/// The access unit message of the AVC decoder's list marks the picture as an IDR picture.
bool avc_message_set(stream_instance& stream) {
    constexpr uint32_t kMostMessages = 4096;  // Of a list that a damaged decoder could make endless.
    avc_message_list list{};
    // A failed query or an empty list simply means that the picture is not marked.
    if (exchange_record(*stream.session.decoder, VIDEO_GET_AVC_MESSAGES, list) != 0 || !list.messages)
        return false;
    for (uint32_t i = 0; i < list.count && i < kMostMessages; ++i) {
        const avc_message& message = list.messages[i];
        // The first access unit message decides; later messages are not looked at.
        if (message.type != AVC_MESSAGE_ACCESS_UNIT) continue;
        if (!message.record) return false;
        avc_access_unit_record access_unit;
        std::memcpy(&access_unit, message.record, sizeof access_unit);
        return access_unit.is_idr != 0;
    }
    return false;
}

// Reads the header block and not the decoder, so the headers of this very picture must have been
// collected before. The three frame codecs have no picture record and get just the error bit.
uint32_t picture_flags(stream_instance& stream, Codec codec, uint32_t status) {
    uint32_t flags = (status & VIDEO_STATUS_ERRORS) ? uint32_t{kFlagErrors} : 0;
    if (codec == Codec::dv || codec == Codec::j2k || codec == Codec::mjpeg) return flags;
    const video_picture_record& picture = picture_record(stream, codec);
    const uint32_t scan = stream.item->container.video.scan_flags;
    switch (codec) {
        case Codec::avc: {
            flags |= structure_flag(picture.picture_structure);
            if (picture.field_sequence == 1) {
                // The kind of second field selects one bit: 1 gives 0x2000, 2 gives 0x4000 and 3
                // gives 0x8000. Other values set none, which also keeps the shift in range.
                const uint32_t second =
                    header_u32(stream, offsetof(AvcHeaderBlock, field_pair) +
                                           offsetof(avc_field_pair_record, second_field_type));
                if (second >= 1 && second <= 3) flags |= kFlagSecondTop << (second - 1);
            }
            // Three cases that exclude each other: progressive, an interlaced picture with its
            // field order, or a picture with no field sequence, which is marked unpaired and gets
            // no order.
            if (picture.progressive_frame) {
                flags |= kFlagProgressive;
            } else if (picture.field_sequence) {
                flags |= kFlagInterlaced | field_order_flag(picture.top_field_first);
            } else {
                flags |= kFlagUnpaired;
            }
            if (avc_message_set(stream)) flags |= kFlagAvcMessage;
            break;
        }
        case Codec::mpeg2: {
            flags |= structure_flag(picture.picture_structure);
            // MPEG-1 video knows no interlaced coding, so its pictures are progressive whatever
            // the record holds.
            const bool mpeg1 = stream.item->format.stream_type == STREAM_MPEG1_VIDEO;
            flags |= mpeg1 || picture.progressive_frame ? kFlagProgressive : kFlagInterlaced;
            const size_t progressive_sequence =
                offsetof(MpegHeaderBlock, extension) +
                offsetof(mpeg_sequence_extension_record, progressive_sequence);
            // A progressive sequence has no field order to report. The value comes from the
            // sequence extension in the block, not from the picture.
            if (header_u32(stream, progressive_sequence) == 0)
                flags |= field_order_flag(picture.top_field_first);
            break;
        }
        case Codec::hevc: {
            // Brings this decoder's numbering to the one structure_flag expects: 0 becomes 3, 1
            // becomes 2, 2 becomes 1, and 3 or more becomes 4.
            static constexpr uint32_t kRemapped[] = {3, 2, 1};
            const uint32_t structure =
                picture.picture_structure < 3 ? kRemapped[picture.picture_structure] : 4;
            flags |= structure_flag(structure);
            flags |= picture.progressive_frame ? kFlagProgressive
                                               : kFlagInterlaced | field_order_flag(picture.top_field_first);
            break;
        }
        case Codec::vc1:
            flags |= structure_flag(picture.picture_structure);
            // For VC-1 the scan comes from the container's description, not from the picture. If
            // the container names neither scan, neither flag is set and no field order is given.
            if (scan & SCAN_PROGRESSIVE) {
                flags |= kFlagProgressive;
            } else if (scan & SCAN_INTERLACED) {
                flags |= kFlagInterlaced | field_order_flag(picture.top_field_first);
            }
            break;
        case Codec::prores:
            flags |= kFlagTopField;
            flags |= picture.progressive_frame ? kFlagProgressive
                                               : kFlagInterlaced | field_order_flag(picture.top_field_first);
            break;
        default:
            flags |= structure_flag(picture.picture_structure);
            flags |= picture.progressive_frame ? kFlagProgressive
                                               : kFlagInterlaced | field_order_flag(picture.top_field_first);
            break;
    }
    // Applies to every codec that has a picture record.
    if (picture.repeat_first_field) flags |= kFlagRepeatField;
    return flags;
}

// A codec without a header block passes size 0 and the host gets a null pointer. Otherwise the
// pointer leads into the session, and the next picture overwrites what it shows.
void set_header_fields(stream_instance& stream, tvx_sample_info_t& info, uint32_t size) {
    info.header_size = size;
    info.header = size ? stream.session.header_block : nullptr;
}

void set_picture_flags(tvx_sample_info_t& info, uint32_t flags) { info.flags = flags; }

/// The views of an MVC stream; the module decodes the first, the base view, only.
uint32_t view_count(const stream_instance& stream) { return std::max(stream.item->view_count, uint32_t{1}); }

void deliver_picture(stream_instance& stream, Codec codec, tvx_sample_info_t& info, uint32_t status) {
    // Comes first, so that the fields set below have the last word. Callers must have collected
    // the picture's headers already, since both the flags and the header pointer depend on them.
    query_picture_info(stream, info);
    uint32_t flags = picture_flags(stream, codec, status);
    if (codec == Codec::mvc && view_count(stream) > 1) flags |= kFlagViewsRepeated;
    set_picture_flags(info, flags);
    info.count = 1;
    info.stream_type = stream.item->format.stream_type;
    set_header_fields(stream, info, traits_of(codec).header_bytes);
}

/// The empty pushes at the end of the input that bring one picture out: its status, or 0 without one.
/// `headers` collects the headers that come with it.
uint32_t flush_one_picture(stream_instance& stream, Codec codec, bool headers) {
    bufstream& decoder = *stream.session.decoder;
    // The value given with the last seek is sent again before the decoder is drained.
    send_code(decoder, DECODER_SET_OUTPUT, stream.session.aux_value);
    uint32_t status = 0;
    if (codec == Codec::hevc) {
        // HEVC may need many empty pushes before a picture appears. The loop ends when the decoder
        // reports nothing more to come, shows a picture or says that it is drained, and after 256
        // tries in any case.
        for (int tries = 0; tries < kLongFlushTries; ++tries) {
            const uint32_t more = push_end_of_input(decoder);
            status = status_of(stream, codec);
            if (more == 0 || (status & (uint32_t{DECODER_OUTPUT_READY} | uint32_t{VIDEO_STATUS_DRAINED})))
                break;
        }
        // Collected once, from the status the loop ended with, and regardless of `headers`.
        collect_headers(stream, codec, status);
    } else {
        for (int tries = 0; tries < kFlushTries; ++tries) {
            push_end_of_input(decoder);
            status = status_of(stream, codec);
            // Collected after each push, because the sequence or GOP bits may show in an earlier
            // status than the picture. The later views of an MVC picture pass false, so that the
            // block keeps describing the first view.
            if (headers) collect_headers(stream, codec, status);
            if (status & DECODER_OUTPUT_READY) break;
        }
    }
    // HEVC may leave its loop without a picture, as the others do after three tries; 0 tells the
    // caller that the decoder is empty.
    if (!(status & DECODER_OUTPUT_READY)) return 0;
    // VC-3 must also report the picture as complete; output readiness alone is not enough.
    if (codec == Codec::vc3 && !(status & VIDEO_STATUS_COMPLETE)) return 0;
    return status;
}

/// The flush at the end of the input: TVX_OK with a picture, or TVX_END.
uint32_t flush_pictures(stream_instance& stream, Codec codec, tvx_sample_info_t& info) {
    // One call brings out one picture. The host's next calls come back here until the decoder has
    // no more, and only then do they get TVX_END.
    const uint32_t status = flush_one_picture(stream, codec, true);
    if (!status) return TVX_END;
    deliver_picture(stream, codec, info, status);
    return TVX_OK;
}

/// `push_until_picture` found the end of the stream, or of what a seek needs.
constexpr uint32_t kInputEnded = 0xFFFFFFFE;

/// During a seek that ends the decoder's input at its picture: true when the packet about to go in begins a
/// picture that the seek does not need, the picture at the seek's time having gone in before it. A picture
/// coded after the one sought is none of its references. A packet within three quarters of a frame of that
/// time may hold its second field, and one without a time may too: both go in.
bool passes_the_target(stream_instance& stream) {
    DecoderSession& session = stream.session;
    // Only the first push of a packet that starts a picture can end the input. A packet that is
    // partly pushed goes in to its end.
    if (!session.ends_input_here || session.packet_consumed != 0 || !(stream.packet.flags & PACKET_START) ||
        stream.packet.time == TROVIX_NO_TIME) {
        return false;
    }
    const double frame = stream.item->ticks_per_sample;
    // For 25 frames a second a frame is 1080000 ticks. With the target at 27000000, a packet at
    // that time has distance 0 and marks the target as pushed. A second field at 27540000 is
    // 540000 away, less than 810000, and goes in. The next picture at 28080000 is 1080000 away and
    // ends the input.
    const double distance = std::abs(static_cast<double>(stream.packet.time - session.input_end_target));
    if (!session.target_pushed) {
        session.target_pushed = distance < frame * 0.5;
        return false;
    }
    if (distance < frame * 0.75) return false;
    // Outlasts this call: next_picture goes straight to the flush while it is set, and the packet
    // that was held back stays unpushed.
    session.input_ended = true;
    return true;
}

/// Pushes the packets into the decoder and asks its status after each push, until a whole picture is out:
/// TVX_OK with its status, kInputEnded when the demuxer has ended the stream, or the fetch's failure. For the
/// first view (every codec but MVC has one) packet times are sent and headers collected.
uint32_t push_until_picture(trovixContext& context, stream_instance& stream, Codec codec, bool first_view,
                            uint32_t& status) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    for (int stalled = 0;;) {
        // Any nonzero answer means that there is nothing to push. `stopped` tells the regular end,
        // where the decoder still has to be flushed, from a failure that is passed on.
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            return stream.stopped ? kInputEnded : fetched;
        }
        if (passes_the_target(stream)) return kInputEnded;
        // The time has to reach the decoder before the bytes it belongs to, and once per packet: a
        // packet that takes several pushes must not announce it again.
        if (first_view && !session.packet_time_sent && (stream.packet.flags & PACKET_START))
            set_decoder_timestamps(stream);
        // Only for streams that send_codec_bytes recognised. The decoder is told the unit's size
        // before its first byte, so the hint is not repeated for the rest of a partly taken
        // packet.
        if (session.frame_ends && session.packet_consumed == 0 && (stream.packet.flags & PACKET_START))
            send_code(decoder, VIDEO_HINT_FRAME_END, stream.packet.unit_size);
        // The decoder may take less than it is offered. If it takes 600 of 1000 bytes, the next
        // round offers the 400 that remain and fetches no new packet.
        const size_t taken = push_bytes(decoder, remaining_packet(stream));
        session.packet_consumed += taken;
        status = status_of(stream, codec);
        if (first_view) collect_headers(stream, codec, status);
        if ((status & kStatusBothReady) == kStatusBothReady) return TVX_OK;
        // Taken bytes or a ready output count as progress and start the count again. Only 64
        // rounds in a row without either end in the failure below.
        stalled = taken || (status & DECODER_OUTPUT_READY) ? 0 : stalled + 1;
        if (stalled >= kStalledRounds) {
            return context.fail(TVX_FAILED, "The video decoder takes no more data and gives no picture");
        }
    }
}

/// Decodes the next picture of a bufstream decoder.
template <Codec codec>
uint32_t next_picture(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t&,
                      tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    // A picture that a seek decoded and kept is handed out first, with the status stored for it
    // and the headers still in the block. Nothing may touch the decoder or the block before this.
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver_picture(stream, codec, info, session.ready_status);
        return TVX_OK;
    }
    // collect_mpeg_headers keeps old user data when a picture has none, so it is cleared for each
    // new picture. The kept picture above has already returned with its own.
    if (codec == Codec::mpeg2)
        std::memset(session.header_block + offsetof(MpegHeaderBlock, user_data), 0, sizeof(video_user_data));
    if (stream.stopped || session.input_ended) return flush_pictures(stream, codec, info);
    if constexpr (codec != Codec::hevc && codec != Codec::prores) {
        // MPEG-4 is not sent this before each picture; it gets the value in configure and in a
        // flush.
        if (codec != Codec::mpeg4) send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
        uint32_t status = 0;
        const uint32_t pushed = push_until_picture(context, stream, codec, true, status);
        // The demuxer is through, or the seek's target is passed, but the decoder may still hold
        // pictures.
        if (pushed == kInputEnded) return flush_pictures(stream, codec, info);
        if (pushed != TVX_OK) return pushed;
        // Stored for a seek that keeps this picture instead of delivering it; next_picture
        // describes it later from this status.
        session.ready_status = status;
        deliver_picture(stream, codec, info, status);
        return TVX_OK;
    }
    // HEVC and ProRes ask for the status before each push.
    for (int stalled = 0;;) {
        // Asked before any push, so that a picture the decoder already holds goes out before more
        // input goes in. The headers are collected on each round, since a new sequence may be
        // announced before its first picture.
        const uint32_t status = status_of(stream, codec);
        collect_headers(stream, codec, status);
        if ((status & kStatusBothReady) == kStatusBothReady) {
            session.ready_status = status;
            deliver_picture(stream, codec, info, status);
            return TVX_OK;
        }
        // As in push_until_picture, but the end of the stream leads directly to the flush.
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) return flush_pictures(stream, codec, info);
            return fetched;
        }
        if (passes_the_target(stream)) return flush_pictures(stream, codec, info);
        if (!session.packet_time_sent && (stream.packet.flags & PACKET_START)) set_decoder_timestamps(stream);
        const size_t taken = push_bytes(decoder, remaining_packet(stream));
        session.packet_consumed += taken;
        // Here only taken bytes count as progress, because a finished picture has left the loop at
        // its top.
        stalled = taken ? 0 : stalled + 1;
        if (stalled >= kStalledRounds) {
            return context.fail(TVX_FAILED, "The video decoder takes no more data and gives no picture");
        }
    }
}

/// Decodes one picture per view, views in order; the first view's picture is the one described. At the end
/// of the input the views still missing are flushed out one by one. A seek has decoded every view of the
/// picture that it kept.
uint32_t next_mvc_picture(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t&,
                          tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver_picture(stream, Codec::mvc, info, session.ready_status);
        return TVX_OK;
    }
    const uint32_t views = view_count(stream);
    // Once the input has ended it stays ended for the remaining views, which then come from the
    // flush and not from pushes.
    bool ended = stream.stopped;
    for (uint32_t view = 0; view < views; ++view) {
        const bool first = view == 0;
        uint32_t status = 0;
        if (!ended) {
            send_code(*session.decoder, DECODER_SET_OUTPUT, session.aux_value);
            // Only the first view sends times and collects headers, so the header block describes
            // the base view when the picture is delivered.
            const uint32_t pushed = push_until_picture(context, stream, Codec::mvc, first, status);
            if (pushed != TVX_OK && pushed != kInputEnded) return pushed;
            ended = pushed == kInputEnded;
        }
        if (ended) {
            status = flush_one_picture(stream, Codec::mvc, first);
            if (!status) return first ? TVX_END : TVX_OK;  // a view missing at the end leaves the others
        }
        if (first) {
            // Delivered as soon as the first view is out. The loop then goes on through the other
            // views, so that the next call starts at a base view again.
            session.ready_status = status;
            deliver_picture(stream, Codec::mvc, info, status);
        }
    }
    return TVX_OK;
}

/// Writes the base view into the caller's frame description and each further view that the stream has into
/// the caller's description of it, where there is one.
uint32_t get_mvc_frame_info(trovixContext& context, stream_instance& stream,
                            const tvx_sample_settings_t& settings) {
    const uint32_t described = settings.view_frame_count;
    frame_desc* extra = settings.view_frames;
    // Chosen beforehand: a picture that is lacking after the demuxer has stopped is the end of the
    // stream and not an error.
    const uint32_t failed = stream.stopped ? TVX_END : TVX_FAILED;
    if (get_video_frame_info(context, stream, settings) != TVX_OK) return failed;
    // The caller may want the base view alone.
    if (!extra) return TVX_OK;
    bufstream& decoder = *stream.session.decoder;
    // Bounded by both sides: three views with room for one description give min(2, 1), so one
    // further view is written. Each request fills the next entry, in the order the decoder hands
    // the views out.
    const uint32_t further = std::min(view_count(stream) - 1, described);
    for (uint32_t view = 0; view < further; ++view) {
        if (decoder.auxinfo(&decoder, 0, VIDEO_COPY_PICTURE, &extra[view], sizeof(frame_desc)) != 0)
            return failed;
    }
    return TVX_OK;
}

/// The packet begins with the parameter sets that the configuration would send.
bool packet_has_configuration(const stream_instance& stream, Codec codec) {
    const ByteSpan packet = remaining_packet(stream);
    // Twelve bytes cover the highest index read below, packet[11]. The packet has to open with a
    // four-byte start code; anything else counts as having no configuration, which is then sent.
    if (packet.size() < 12 || packet[0] != 0 || packet[1] != 0 || packet[2] != 0 || packet[3] != 1)
        return false;
    if (codec == Codec::hevc) {
        // A video parameter set first, or after an access unit delimiter (two header bytes and one of
        // payload, ITU-T H.265 7.3.2.5), as transport streams carry it.
        constexpr uint8_t kVps = 32 << 1, kDelimiter = 35 << 1;
        // The unit type sits in bits 1 to 6 of the first header byte, hence the mask 0x7E: 0x40 is
        // a video parameter set and 0x46 a delimiter. The bytes 00 00 00 01 46 01 50 00 00 00 01
        // 40 match through packet[11].
        if ((packet[4] & 0x7E) == kVps) return true;
        if ((packet[4] & 0x7E) != kDelimiter || packet[7] != 0 || packet[8] != 0) return false;
        if (packet[9] == 0 && packet[10] == 1) return (packet[11] & 0x7E) == kVps;
        return packet[9] == 1 && (packet[10] & 0x7E) == kVps;
    }
    // In AVC the type is the low five bits: 7 is a sequence parameter set, 9 a delimiter with one
    // byte of payload. 00 00 00 01 09 F0 00 00 00 01 67 matches, as 0x67 masked is 7. The two last
    // tests allow for a four-byte and a three-byte second start code.
    const uint8_t type = packet[4] & 0x1F;
    if (type == 7) return true;
    if (type != 9 || packet[6] != 0 || packet[7] != 0) return false;
    if (packet[8] == 0 && packet[9] == 1) return (packet[10] & 0x1F) == 7;
    if (packet[8] == 1) return (packet[9] & 0x1F) == 7;
    return false;
}

// Kept in the session because they are sent again later: the mode by send_mode, the output value
// before pictures and flushes.
void take_seek_values(stream_instance& stream, const tvx_seek_settings_t& seek) {
    stream.session.mode_word = seek.decode_mode;
    stream.session.aux_value = seek.pass_through;
}

// Joins the seek's mode word with the flags fixed at open, so a seek can change the first without
// losing the second. In a configure function take_seek_values has to run before it.
uint32_t send_mode(stream_instance& stream) {
    return send_code(*stream.session.decoder, DECODER_SET_OPTIONS,
                     stream.session.mode_word | stream.session.decode_flags);
}

/// What the container says of a VC-1 or VC-3 stream in place of a pushed configuration.
void send_codec_bytes(stream_instance& stream) {
    const ByteSpan extra = extra_data(stream);
    // With nine or more bytes nothing is sent: neither the bytes nor the size, and frame_ends
    // keeps its value.
    if (extra.size() >= 9) return;
    stream.session.frame_ends = SPL_VC1::IsStructC(extra);
    bufstream& decoder = *stream.session.decoder;
    if (!extra.empty()) {
        decoder.auxinfo(&decoder, 0, VIDEO_SET_CODEC_BYTES, const_cast<uint8_t*>(extra.data()),
                        static_cast<uint32_t>(extra.size()));
    }
    const video_details& details = stream.item->container.video;
    // One word with the height in the upper half and the width in the lower: 1920 by 1080 is 1080
    // * 65536 + 1920, or 0x04380780.
    uint32_t size = details.height << 16 | (details.width & 0xFFFF);
    exchange_record(decoder, VIDEO_SET_CODED_SIZE, size);
}

template <Codec codec>
uint32_t configure(trovixContext& context, stream_instance& stream, const tvx_seek_settings_t& seek) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    // First, since both the mode and the output value sent below come from this seek.
    take_seek_values(stream, seek);
    if (codec == Codec::vc1) {
        // VC-1 goes through a full reset and is set up from the beginning, frame parser included,
        // where the other codecs get a restart.
        send_code(decoder, DECODER_RESET);
        if (hook_refuses(stream, 0)) return kHookRefused;
        send_codec_bytes(stream);
        send_mode(stream);
        if (send_code(decoder, DECODER_INIT_FRAME_PARSER) != 0) {
            return context.fail(TVX_FAILED, "Could not find initialize frame parser");
        }
        send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
        send_code(decoder, VIDEO_VC1_START_SEQUENCE, 1);
        send_code(decoder, VIDEO_VC1_START_PICTURES, 1);
        return TVX_OK;
    }
    send_code(decoder, DECODER_RESTART);
    // The hook runs after the restart and before the mode, so it sees a decoder that has taken
    // none of this seek's settings yet. A refusal ends the configuration here.
    if (hook_refuses(stream, 0)) return kHookRefused;
    if (codec != Codec::prores) send_mode(stream);
    send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
    // ProRes has neither a mode nor a configuration to send.
    if (codec == Codec::prores) {
        status_of(stream, codec);
        return TVX_OK;
    }
    const CodecTraits traits = traits_of(codec);
    if (codec == Codec::avc || codec == Codec::hevc) {
        // The packet is only looked at, not consumed: its content decides whether the
        // configuration is sent, and the push loop later pushes it as usual.
        if (const uint32_t fetched = next_packet_if_used(stream)) return fetched;
        if (remaining_packet(stream).size() < 12 && codec == Codec::avc) return TVX_OK;
        // The stream repeats its parameter sets at this point, so sending them from the container
        // as well would be redundant.
        if (packet_has_configuration(stream, codec)) return TVX_OK;
    }
    // MVC, MPEG-4 and VC-3 are not sent their configuration again after a restart.
    if (codec == Codec::avc || codec == Codec::hevc || codec == Codec::mpeg2) {
        const ByteSpan extra = extra_data(stream);
        // The parameter sets open the access unit of the packet that follows them: its time goes first, so
        // that the key picture that a seek lands on comes out with it.
        if (!extra.empty() && codec != Codec::mpeg2 && !session.packet_time_sent &&
            (stream.packet.flags & PACKET_START)) {
            set_decoder_timestamps(stream);
        }
        // The configuration must be taken whole; a partial push is reported with the codec's own
        // text. Without extra data nothing is pushed and the stream's in-band parameter sets have
        // to do.
        if (!extra.empty() && !push_all_bytes(decoder, extra))
            return context.fail(TVX_FAILED, traits.resend_text);
    }
    if (codec == Codec::hevc) {
        for (int poll = 0; poll < 3; ++poll) status_of(stream, codec);
    }
    return TVX_OK;
}

uint32_t load_decoder_module(trovixContext& context, stream_instance& stream, Codec codec) {
    using namespace module_kinds;
    const LoadRequest request{context.paths};  // silent: the session reports its own failure
    DecoderSession& session = stream.session;
    switch (codec) {
        case Codec::avc:
            session.module = load_first_module<create_decoder_fn>(avc_vdec_editions, request);
            break;
        case Codec::mvc:
            session.module = load_first_module<create_decoder_fn>(mvc_vdec_editions, request);
            break;
        case Codec::hevc:
            session.module = load_first_module<create_decoder_fn>(hevc_vdec_editions, request);
            break;
        case Codec::mpeg2: session.module = load_module<create_decoder_fn>(mp2v_vdec, request); break;
        case Codec::mpeg4: session.module = load_module<create_decoder_fn>(mp4v_vdec, request); break;
        case Codec::vc1: session.module = load_module<create_decoder_fn>(vc1_vdec, request); break;
        case Codec::vc3: session.module = load_module<create_decoder_fn>(vc3_vdec, request); break;
        case Codec::prores: session.module = load_module<create_decoder_fn>(prores_vdec, request); break;
        case Codec::j2k: session.module = load_module<create_decoder_fn>(j2k_vdec, request); break;
        case Codec::mjpeg: session.module = load_module<create_decoder_fn>(mjpg_vdec, request); break;
        case Codec::dv: {
            const uint32_t rate = dv_data_rate(stream.item->merged.video.profile);
            // The index of the last module to try: a rate of 25 or less may use all three entries,
            // up to 50 the first two, above that the first alone. The loop stops at the first one
            // that loads.
            const size_t last = rate <= 25 ? 2 : rate <= 50 ? 1 : 0;
            for (size_t i = 0; i <= last && !session.dv; ++i) {
                session.dv = load_module<dv_dec_struct>(dv_vdec_by_rate[i], request);
            }
            break;
        }
    }
    // DV keeps its module in a handle of its own, so that is the one to test.
    const bool loaded =
        codec == Codec::dv ? static_cast<bool>(session.dv) : static_cast<bool>(session.module);
    if (loaded) return TVX_OK;
    return context.fail(TVX_FAILED,
                        codec == Codec::mpeg4 ? "Unable to create decoder" : "Unable to load decoder");
}

bufstream* create_decoder(trovixContext& context, stream_instance& stream, Codec codec) {
    // The entry's arguments differ by codec: MVC is created without the host's callbacks, MPEG-4
    // with 1 as its second argument, and ProRes through a helper of its own.
    const callback_record* callbacks = context.host.callbacks();
    const DecoderModule& module = stream.session.module;
    switch (codec) {
        case Codec::prores: return create_prores_decoder(module, callbacks);
        case Codec::mvc: return module.entries(nullptr, 0, nullptr);
        case Codec::mpeg4: return module.entries(callbacks, 1, nullptr);
        default: return module.entries(callbacks, 0, nullptr);
    }
}

/// Opens a bufstream decoder: everything up to the configuration of the first seek.
template <Codec codec>
uint32_t open_bufstream_session(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    // The session owns the decoder from here on, so the early returns below leave nothing to
    // release by hand.
    session.decoder.reset(create_decoder(context, stream, codec));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    bufstream& decoder = *session.decoder;
    const uint32_t own_flags = (stream.settings.flags & 0x1) ? 0 : 16;
    // Fixed for the life of the session; send_mode adds these flags to the mode word of every
    // later seek.
    session.decode_flags = own_flags;
    if (codec == Codec::mpeg2 && context.kvb) session.decode_flags = own_flags + 32;
    if (codec == Codec::hevc) send_code(decoder, VIDEO_SET_THREADING, VIDEO_THREADING_FRAMES);
    send_code(decoder, DECODER_RESET);
    // The host's hook sees the new decoder after its reset and before any configuration, with
    // `first` set to 1.
    if (hook_refuses(stream, 1)) return kHookRefused;
    // ProRes is ready now: it has no configuration to parse and no frame parser to start.
    if (codec == Codec::prores) return TVX_OK;
    // HEVC is told its decoding mode before it parses the configuration, the others after.
    if (codec == Codec::hevc) send_mode(stream);
    send_code(decoder, VIDEO_PARSE_SEQUENCE);
    const CodecTraits traits = traits_of(codec);
    if (codec == Codec::vc1 || codec == Codec::vc3) {
        // These two take the container's bytes and picture size through requests and not as pushed
        // data.
        send_codec_bytes(stream);
    } else {
        const ByteSpan extra = extra_data(stream);
        // A stream without a configuration of its own carries its parameter sets in band.
        if (!extra.empty() && !push_all_bytes(decoder, extra))
            return context.fail(TVX_FAILED, traits.header_text);
    }
    // HEVC has had its mode above and is not asked to start a frame parser.
    if (codec == Codec::hevc) return TVX_OK;
    send_mode(stream);
    // The decoder learns the number of views before its frame parser starts.
    if (codec == Codec::mvc) send_code(decoder, VIDEO_SET_VIEW_COUNT, view_count(stream));
    // A nonzero answer is a failure.
    if (send_code(decoder, DECODER_INIT_FRAME_PARSER) != 0) {
        return context.fail(TVX_FAILED, "Could not find initialize frame parser");
    }
    if (codec == Codec::avc) {
        struct {
            uint32_t first = 0;
            uint32_t second = 0xFFFFFFFF;
            uint64_t third = 0;
        } selection;
        exchange_record(decoder, VIDEO_SELECT_AVC_MESSAGES, selection);
    }
    return TVX_OK;
}

// DV, Motion JPEG and JPEG 2000: one coded frame at a time, collected from the packets.

uint32_t copy_seek_values(trovixContext&, stream_instance& stream, const tvx_seek_settings_t& seek) {
    // DV and Motion JPEG decode each frame on its own, so a seek has no decoder state to reset.
    take_seek_values(stream, seek);
    return TVX_OK;
}

/// Collects the next coded frame into the session's frame buffer; DV grows it, the others refuse a larger
/// one.
uint32_t collect_frame(trovixContext& context, stream_instance& stream, tvx_sample_info_t& info, bool grows) {
    DecoderSession& session = stream.session;
    // The frame collected before is given up here; its bytes must have been decoded by now.
    session.frame_used = 0;
    for (;;) {
        // Asked for again after the end, this fails outright, whereas the call that meets the end
        // returns TVX_END.
        if (stream.at_end) return TVX_FAILED;
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) return TVX_END;
            return fetched;
        }
        if (stream.packet.flags & PACKET_START) break;
        // A packet that does not begin a frame is marked as used up and skipped, so a start in the
        // middle of a frame waits for the next whole one.
        session.packet_consumed = static_cast<size_t>(stream.packet.size);
    }
    // Time and value are those of the frame's first packet; later packets of the frame do not
    // change them.
    info.time = stream.packet.time;
    info.first_value = stream.packet.value;
    for (;;) {
        const ByteSpan bytes = remaining_packet(stream);
        // Checked before the copy. A buffer of 576000 bytes with 570000 used and a packet of 10000
        // needs 580000, so DV grows it to that and the others would fail at their own limit.
        const size_t needed = session.frame_used + bytes.size();
        if (needed > session.frame_buffer.size()) {
            if (!grows) {
                return context.fail(TVX_FAILED, "A coded frame of %d bytes is larger than the frame buffer",
                                    static_cast<int>(needed));
            }
            // The bytes already collected have to survive the growth, hence the third argument.
            if (!session.frame_buffer.grow(context.host, needed, session.frame_used)) {
                return context.fail(TVX_NO_MEMORY, "Could not allocate %d bytes for a coded sample buffer",
                                    static_cast<int>(needed));
            }
        }
        if (!bytes.empty())
            std::memcpy(session.frame_buffer.data() + session.frame_used, bytes.data(), bytes.size());
        session.frame_used = needed;
        // The packet is used up even when the frame goes on, which makes the next fetch bring a
        // new one.
        session.packet_consumed += bytes.size();
        if (stream.packet.flags & PACKET_END) break;
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) break;  // the end of the stream closes the last frame
            return fetched;
        }
        // The new packet opens the next frame, so it ends this one even without an end mark. It is
        // left unused, and the next call begins with it.
        if (stream.packet.flags & PACKET_START) break;
    }
    return TVX_OK;
}

// What the frame entry points need of the caller's frame: its first plane and stride, size and
// pixel format.
struct FrameTarget {
    uint8_t* plane = nullptr;
    int32_t stride = 0;
    uint32_t width = 0, height = 0, fourcc = 0;
};

FrameTarget target_of(const tvx_sample_settings_t& settings) {
    const auto* frame = static_cast<const frame_desc*>(settings.p_frame);
    // Without a frame the plane stays null, and the DV and Motion JPEG functions skip decoding but
    // still describe the picture.
    if (!frame) return {};
    return {frame->planes[0], frame->strides[0], frame->width, frame->height, frame->fourcc};
}

/// The frame kept by a seek, or the next one collected from the packets.
uint32_t frame_to_decode(trovixContext& context, stream_instance& stream, tvx_sample_info_t& info,
                         bool grows) {
    // For a kept frame the coded bytes are still in the buffer, with frame_used as it was. `info`
    // is not written then, so its time and first value stay as the caller passed them.
    if (!stream.sample_ready) return collect_frame(context, stream, info, grows);
    stream.sample_ready = false;
    return TVX_OK;
}

/// Describes a picture that a frame decoder wrote.
void describe_frame(stream_instance& stream, tvx_sample_info_t& info, uint32_t flags, uint32_t header_bytes) {
    set_picture_flags(info, flags);
    info.count = 1;
    info.stream_type = stream.item->format.stream_type;
    set_header_fields(stream, info, header_bytes);
}

uint32_t next_dv_frame(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t& settings,
                       tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (const uint32_t collected = frame_to_decode(context, stream, info, true)) return collected;
    uint32_t flags = 0;
    const FrameTarget target = target_of(settings);
    const auto size = static_cast<uint32_t>(session.frame_used);
    // This entry answers 1 for success, unlike the Motion JPEG one, which answers 0. A failure
    // does not end the call: the sample is delivered with its error flag.
    if (target.plane &&
        session.dv->DVDecompressBuffer(session.dv_decoder, session.frame_buffer.data(), size, target.plane,
                                       target.stride, target.width, target.height, session.aux_value,
                                       target.fourcc, 0, nullptr) != 1) {
        // The caller's frame still holds the picture before: it is shown black rather than as this one.
        blank_picture(*static_cast<const frame_desc*>(settings.p_frame));
        flags |= kFlagErrors;
    }
    uint8_t extended[316] = {};
    uint32_t word = 0;
    // Run even when no picture was decoded, because it fills the header block from the coded
    // bytes, and the layout is read from there next.
    session.dv->DVGetInfoEx(session.frame_buffer.data(), size, session.header_block, extended, &word);
    const uint32_t layout = header_u32(stream, 56);
    // Every value contains the top field bit 0x20. 0x120 adds progressive; 0xA20 adds interlaced
    // with the bottom field first; 0x620, for all other layouts, adds interlaced with the top
    // field first.
    flags |= layout == 1 ? 0x120 : layout == 2 ? 0xA20 : 0x620;
    describe_frame(stream, info, flags, 72);
    return TVX_OK;
}

uint32_t next_mjpeg_frame(trovixContext& context, stream_instance& stream,
                          const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (const uint32_t collected = frame_to_decode(context, stream, info, false)) return collected;
    // Every Motion JPEG picture is described as 0x20 and 0x100 together, the top field bit and
    // progressive.
    uint32_t flags = 0x120;
    const FrameTarget target = target_of(settings);
    mjpg_decompress_fn decompress = nullptr;  // the module's one entry is the frame decoder
    // The loader has stored the entry under the type of a decoder factory. Its bytes are copied to
    // a pointer of the type it is called with, and no factory call is ever made for this codec.
    std::memcpy(&decompress, &session.module.entries, sizeof decompress);
    if (target.plane && decompress(session.frame_buffer.data(), static_cast<uint32_t>(session.frame_used),
                                   target.plane, target.stride, target.width, target.height, 0, target.fourcc,
                                   nullptr, context.host.callbacks()) != 0) {
        // The caller's frame still holds the picture before: it is shown black rather than as this one.
        blank_picture(*static_cast<const frame_desc*>(settings.p_frame));
        flags |= kFlagErrors;
    }
    describe_frame(stream, info, flags, 0);
    return TVX_OK;
}

/// Pushes the collected codestream until the decoder has its picture: the status, or 0 when it has none.
uint32_t decode_codestream(stream_instance& stream) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    const ByteSpan bytes{session.frame_buffer.data(), session.frame_used};
    size_t offset = 0;
    uint32_t status = 0;
    // Leaves in one of three ways: the picture is complete, all bytes are in, or 64 rounds in a
    // row took nothing. In the last two cases the flush below still gets its chance.
    for (int stalled = 0; stalled < kStalledRounds;) {
        const size_t taken = push_bytes(decoder, bytes.subspan(offset));
        offset += taken;
        status = send_code(decoder, VIDEO_STATUS);
        // Returns as soon as the picture is complete, even if some of the codestream has not been
        // taken.
        if (status & VIDEO_STATUS_COMPLETE) return status;
        stalled = taken ? 0 : stalled + 1;
        if (offset == bytes.size()) break;
    }
    // The decoder may hold the picture back until it is told that the input has ended.
    for (int tries = 0; tries < kFlushTries; ++tries) {
        push_end_of_input(decoder);
        status = send_code(decoder, VIDEO_STATUS);
        if (status & VIDEO_STATUS_COMPLETE) return status;
    }
    return 0;
}

uint32_t next_j2k_frame(trovixContext& context, stream_instance& stream,
                        const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    const uint32_t scan = stream.item->container.video.scan_flags;
    // An interlaced picture is two codestreams, one a field, so a single call collects and decodes
    // both.
    const int fields = (scan & SCAN_INTERLACED) ? 2 : 1;
    const auto* caller = static_cast<const frame_desc*>(settings.p_frame);
    frame_desc work{};
    if (caller) {
        work = *caller;
        // Describes one field inside the caller's frame: half the lines at twice the distance.
        // 1080 lines with a stride of 4096 become 540 lines with a stride of 8192. The caller's
        // own description is not changed.
        if (fields == 2) {
            work.height /= 2;
            for (int plane = 0; plane < 4; ++plane) {
                if (work.planes[plane]) work.strides[plane] *= 2;
            }
        }
    }
    // Cleared so that the check after collecting lets the time of this picture go to the decoder.
    session.packet_time_sent = false;
    send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
    uint32_t status = 0;
    for (int field = 0; field < fields; ++field) {
        // A seek can keep the first field only; the second is collected and decoded in any case.
        const bool ready = field == 0 && stream.sample_ready;
        if (ready) {
            stream.sample_ready = false;
            status = session.ready_status;
        }
        // A kept field that was not complete is not used: a new one is collected in its place.
        if (!ready || !(status & VIDEO_STATUS_COMPLETE)) {
            // Receives the second field's time and value, which are dropped so that the picture
            // keeps those of its first field.
            tvx_sample_info_t field_info{};
            if (const uint32_t collected =
                    collect_frame(context, stream, field == 0 ? info : field_info, false)) {
                return collected;
            }
            if (!session.packet_time_sent) set_decoder_timestamps(stream);
            status = decode_codestream(stream);
            if (!status) return stream.stopped ? TVX_END : TVX_FAILED;
        }
        if (caller) {
            const bool odd_lines = (field == 1) == ((scan & SCAN_TOP_FIELD_FIRST) != 0);
            frame_desc lines = work;
            if (fields == 2 && odd_lines) {
                for (int plane = 0; plane < 4; ++plane) {
                    // Moved down by one line of the caller's frame, so the caller's stride is used
                    // and not the doubled one.
                    if (lines.planes[plane]) lines.planes[plane] += caller->strides[plane];
                }
            }
            // Copied out before the next field is pushed, since the same decoder goes on to decode
            // that one.
            decoder.auxinfo(&decoder, settings.pass_through, VIDEO_COPY_PICTURE, &lines, sizeof lines);
        }
        if (field == 0) query_picture_info(stream, info);
        session.ready_status = status;
    }
    // The same bits as for DV: 0x120 progressive, 0x620 interlaced with the top field first, 0xA20
    // interlaced with the bottom field first.
    uint32_t flags = !(scan & SCAN_INTERLACED) ? 0x120 : (scan & SCAN_TOP_FIELD_FIRST) ? 0x620 : 0xA20;
    if (status & VIDEO_STATUS_ERRORS) flags |= kFlagErrors;
    describe_frame(stream, info, flags, 0);
    return TVX_OK;
}

// Unlike DV and Motion JPEG, JPEG 2000 has a decoder object that must be restarted at a seek and
// offered to the hook again.
uint32_t configure_j2k(trovixContext&, stream_instance& stream, const tvx_seek_settings_t& seek) {
    take_seek_values(stream, seek);
    send_code(*stream.session.decoder, DECODER_RESTART);
    if (hook_refuses(stream, 0)) return kHookRefused;
    send_code(*stream.session.decoder, DECODER_SET_OUTPUT, stream.session.aux_value);
    return TVX_OK;
}

uint32_t open_frame_session(trovixContext& context, stream_instance& stream, Codec codec) {
    DecoderSession& session = stream.session;
    const size_t bytes = codec == Codec::dv ? kDvFrameBufferBytes : kJpegFrameBufferBytes;
    // Allocated before the codecs part, since all three collect their coded frames in it.
    if (!session.frame_buffer.allocate(context.host, bytes)) {
        return context.fail(TVX_FAILED, codec == Codec::dv ? "Unable to allocate memory for a DV frame buffer"
                                        : codec == Codec::j2k
                                            ? "Unable to allocate memory for a j2k frame buffer"
                                            : "Unable to allocate memory for a Motion JPEG frame "
                                              "buffer");
    }
    // For DV and Motion JPEG; JPEG 2000 puts configure_j2k in its place once its decoder is open.
    session.video_config = copy_seek_values;
    if (codec == Codec::dv) {
        session.dv_decoder = session.dv->DVNewDec();
        if (!session.dv_decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
        session.video_frame = next_dv_frame;
        return TVX_OK;
    }
    // Nothing to create: the loaded entry decodes a frame by itself, so session.decoder stays
    // empty.
    if (codec == Codec::mjpeg) {
        session.video_frame = next_mjpeg_frame;
        return TVX_OK;
    }
    session.decoder.reset(create_decoder(context, stream, codec));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    bufstream& decoder = *session.decoder;
    send_code(decoder, DECODER_RESET);
    // A host with a hook sets the decoder up itself, so the settings, options and thread count of
    // the other branch are not sent.
    if (stream.settings.decoder_hook) {
        if (hook_refuses(stream, 1)) return kHookRefused;
    } else {
        send_code(decoder, DECODER_SET_SETTINGS, 0x400000);
        HostBuffer options;
        if (!options.allocate(context.host, 32788))
            return context.fail(TVX_NO_MEMORY, "Unable to create decoder");
        // The buffer is cleared by hand because the whole record goes to the decoder. The buffer
        // itself is released at the end of this branch.
        std::memset(options.data(), 0, options.size());
        options[4] = 1;
        decoder.auxinfo(&decoder, 0, DECODER_SET_OPTIONS, options.data(),
                        static_cast<uint32_t>(options.size()));
        send_code(decoder, VIDEO_SET_THREAD_COUNT, get_cpu_count(CpuCount::process_affinity));
    }
    send_code(decoder, VIDEO_PARSE_SEQUENCE);
    // Set last, so these functions are in place only when the decoder has been opened without a
    // refusal.
    session.video_config = configure_j2k;
    session.video_frame = next_j2k_frame;
    return TVX_OK;
}

/// The sessions whose decoder is a bufstream, by codec.
struct BufstreamSession {
    // The key by which open_video_session finds the row.
    Codec codec;
    uint32_t (*open)(trovixContext&, stream_instance&);
    VideoConfigFn configure;
    DecodeFn next;
};

// Instantiates all three functions for one codec, so a row cannot mix those of different codecs.
template <Codec codec>
constexpr BufstreamSession bufstream_session() {
    return {codec, open_bufstream_session<codec>, configure<codec>, next_picture<codec>};
}

// The MVC row's `next` is not used: open_video_session puts next_mvc_picture in its place, which
// decodes every view of a picture.
constexpr BufstreamSession kBufstreamSessions[] = {
    bufstream_session<Codec::avc>(),   bufstream_session<Codec::mvc>(),    bufstream_session<Codec::hevc>(),
    bufstream_session<Codec::mpeg2>(), bufstream_session<Codec::mpeg4>(),  bufstream_session<Codec::vc1>(),
    bufstream_session<Codec::vc3>(),   bufstream_session<Codec::prores>(),
};

}  // namespace

uint32_t open_video_session(trovixContext& context, stream_instance& stream) {
    const Codec codec = codec_of(stream);
    // The module goes first because every open function below creates its decoder from it.
    if (const uint32_t loaded = load_decoder_module(context, stream, codec)) return loaded;
    DecoderSession& session = stream.session;
    switch (codec) {
        case Codec::dv:
        case Codec::mjpeg:
        // The frame codecs write into the caller's frame while they decode, so their session sets
        // no video_info.
        case Codec::j2k: return open_frame_session(context, stream, codec);
        default: break;
    }
    for (const BufstreamSession& row : kBufstreamSessions) {
        if (row.codec != codec) continue;
        session.video_config = row.configure;
        // MVC needs its own pair of functions, because one sample stands for a picture from every
        // view.
        session.video_frame = codec == Codec::mvc ? next_mvc_picture : row.next;
        session.video_info = codec == Codec::mvc ? get_mvc_frame_info : get_video_frame_info;
        // For AVC and HEVC a seek may end the input at its target picture, which passes_the_target
        // acts on. The other codecs are not given this.
        session.ends_input_at_target = codec == Codec::avc || codec == Codec::hevc;
        session.input_ended = false;
        // Called after the function pointers and marks are set. What it returns, a refusal by the
        // hook included, goes to the caller unchanged.
        return row.open(context, stream);
    }
    return context.fail(TVX_FAILED, "Unknown stream type");
}

}  // namespace trovix
