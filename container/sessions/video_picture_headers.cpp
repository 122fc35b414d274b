// The header block of a video session, which hands the decoder's records to the host, and the flags of each
// delivered picture.
#include <trovix/module/video_decoder.h>

#include <algorithm>
#include <cstring>

#include "container/sessions/header_blocks.h"
#include "container/sessions/video_session_internal.h"

namespace trovix {
namespace {

// Keeps the decoder's records in `session.header_block` and turns them into the header and flags
// of a delivered picture. `collect_headers` copies those records that the status bits announce,
// each to its place in the codec's block structure. `deliver_picture` then derives the flags
// mostly from that block, so the records must be collected first. The host gets a pointer into the
// same block, whose contents change with the next collection. `traits_of` ties the two halves
// together with the size and picture offset for each codec.
static_assert(sizeof(AvcHeaderBlock) <= kHeaderBlockBytes);

// For codecs whose whole block is handed out; `Block` must have a `picture` member.
template <class Block>
constexpr CodecTraits block_traits(const char* header_text, const char* resend_text) {
    // `sizeof` gives a `size_t`, but as a constant that fits it may initialize the 32-bit field
    // inside braces.
    return {sizeof(Block), offsetof(Block, picture), header_text, resend_text};
}

}  // namespace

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
        // DV has no picture record, so the offset of 0 is a filler; `picture_flags` returns before
        // using it.
        case Codec::dv: return {kDvHeaderBlockBytes, 0, nullptr, nullptr};
        case Codec::j2k:
        // A size of 0 makes `set_header_fields` hand out a null header.
        case Codec::mjpeg: return {0, 0, nullptr, nullptr};
    }
    return {};
}

namespace {

/// Copies `size` bytes of the record that the decoder hands out for `code` to `offset` of the header block.
bool copy_handed_out(stream_instance& stream, uint32_t code, size_t offset, size_t size) {
    const uint8_t* record = nullptr;
    // On failure the block is left as it was, so the record of an earlier picture or sequence
    // stays in place. Callers that patch a record afterwards must check the result.
    if (query_address(*stream.session.decoder, code, record) != 0 || !record) return false;
    std::memcpy(stream.session.header_block + offset, record, size);
    return true;
}

/// Has the decoder fill `size` bytes at `offset` of the header block itself.
void fill_from_decoder(stream_instance& stream, uint32_t code, size_t offset, size_t size) {
    bufstream& decoder = *stream.session.decoder;
    // The answer is not checked here, unlike in `copy_handed_out`; the decoder writes straight
    // into the block.
    decoder.auxinfo(&decoder, 0, code, stream.session.header_block + offset, static_cast<uint32_t>(size));
}

}  // namespace

uint32_t header_u32(const stream_instance& stream, size_t offset) {
    uint32_t value = 0;
    // Copying the bytes allows any offset, aligned or not; the four bytes must lie inside the
    // block.
    std::memcpy(&value, stream.session.header_block + offset, 4);
    return value;
}

namespace {

/// Where a record of the decoder goes in the header block.
#define TROVIX_BLOCK_PART(Block, member) offsetof(Block, member), sizeof(Block::member)

void collect_avc_headers(stream_instance& stream, Codec codec, bool sequence, bool gop, bool picture) {
    // The macro expands to two arguments, the offset and the size of the member, which keeps both
    // tied to the same field.
    if (sequence) copy_handed_out(stream, VIDEO_GET_AVC_SPS, TROVIX_BLOCK_PART(AvcHeaderBlock, sps));
    if (gop) copy_handed_out(stream, VIDEO_GET_GOP, TROVIX_BLOCK_PART(AvcHeaderBlock, gop));
    if (!picture) return;
    copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(AvcHeaderBlock, picture));
    copy_handed_out(stream, VIDEO_GET_AVC_PPS, TROVIX_BLOCK_PART(AvcHeaderBlock, pps));
    fill_from_decoder(stream, VIDEO_GET_USER_DATA, TROVIX_BLOCK_PART(AvcHeaderBlock, user_data));
    // Fetched for AVC alone, because `picture_flags` reads this record only in its AVC case.
    if (codec == Codec::avc)
        fill_from_decoder(stream, VIDEO_GET_AVC_FIELD_PAIR, TROVIX_BLOCK_PART(AvcHeaderBlock, field_pair));
}

void collect_mpeg_headers(stream_instance& stream, bool sequence, bool gop, bool picture) {
    uint8_t* block = stream.session.header_block;
    if (sequence) {
        // Clears only what lies before `extension`, so a sequence header that cannot be copied
        // leaves zeros there. The bytes from `extension` on keep their values until a copy
        // replaces them.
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
    // The answer goes to a zeroed local first: written directly into the block, an empty one would
    // wipe out the user data that is to be kept.
    bufstream& decoder = *stream.session.decoder;
    decoder.auxinfo(&decoder, 0, VIDEO_GET_USER_DATA, &user, sizeof user);
    if (user.size != 0) std::memcpy(block + offsetof(MpegHeaderBlock, user_data), &user, sizeof user);
}

void collect_mpeg4_headers(stream_instance& stream, bool sequence, bool picture) {
    if (picture)
        fill_from_decoder(stream, VIDEO_GET_USER_DATA, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, user_data));
    if (sequence) copy_handed_out(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, format));
    // The copy has to succeed before the patch, which works on the fresh record in place.
    if (picture && copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Mpeg4HeaderBlock, picture))) {
        // The picture type is copied over frame_pred_frame_dct.
        uint8_t* picture_at = stream.session.header_block + offsetof(Mpeg4HeaderBlock, picture);
        std::memcpy(picture_at + offsetof(video_picture_record, frame_pred_frame_dct),
                    picture_at + offsetof(video_picture_record, picture_type), 4);
    }
}

void collect_vc1_headers(stream_instance& stream, bool picture) {
    if (!picture) return;
    // The format is fetched with every picture, not just when a new sequence is reported.
    fill_from_decoder(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(Vc1HeaderBlock, format));
    // Without this return, a failed copy would leave the already adjusted record in the block and
    // the loop would raise it again, from 1 to 2 for a type that was 0.
    if (!copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Vc1HeaderBlock, picture))) return;
    // The coding types, which VC-1 counts from 0, are handed out counted from 1.
    for (const size_t field : {offsetof(video_picture_record, picture_coding_type),
                               offsetof(video_picture_record, picture_type)}) {
        const size_t at = offsetof(Vc1HeaderBlock, picture) + field;
        uint32_t value = header_u32(stream, at) + 1;
        std::memcpy(stream.session.header_block + at, &value, 4);
    }
}

}  // namespace

void collect_headers(stream_instance& stream, Codec codec, uint32_t status) {
    // The three bits are independent: one status can announce a sequence, a GOP and a picture
    // together, or none of them.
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
            // VC-3 does not wait for a new sequence; its sequence record is copied again with each
            // picture.
            if (!picture) break;
            copy_handed_out(stream, VIDEO_GET_SEQUENCE, TROVIX_BLOCK_PART(Vc3HeaderBlock, sequence));
            copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(Vc3HeaderBlock, picture));
            break;
        case Codec::prores:
            if (sequence)
                copy_handed_out(stream, VIDEO_GET_FORMAT, TROVIX_BLOCK_PART(FormatHeaderBlock, format));
            if (picture &&
                copy_handed_out(stream, VIDEO_GET_PICTURE, TROVIX_BLOCK_PART(FormatHeaderBlock, picture))) {
                // The structure in the copied record is overwritten with top field, in line with
                // the fixed `kFlagTopField` that `picture_flags` sets for ProRes.
                const uint32_t structure = VIDEO_TOP_FIELD;
                std::memcpy(stream.session.header_block + offsetof(FormatHeaderBlock, picture) +
                                offsetof(video_picture_record, picture_structure),
                            &structure, 4);
            }
            break;
        case Codec::dv:
        case Codec::j2k:
        // Nothing is collected for these; the DV block is filled by `DVGetInfoEx` in the DV frame
        // function instead.
        case Codec::mjpeg: break;
    }
}

#undef TROVIX_BLOCK_PART

namespace {

const video_picture_record& picture_record(const stream_instance& stream, Codec codec) {
    // A view into the header block, not a copy, so it shows whatever was collected last. The codec
    // must be one that has a picture record.
    return *reinterpret_cast<const video_picture_record*>(stream.session.header_block +
                                                          traits_of(codec).picture_offset);
}

uint32_t structure_flag(uint32_t structure) {
    switch (structure) {
        case VIDEO_TOP_FIELD: return kFlagTopField;
        case VIDEO_BOTTOM_FIELD: return kFlagBottomField;
        case VIDEO_FRAME_PICTURE: return kFlagFrame;
        // An unknown structure adds no flag rather than failing the picture.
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
    if (exchange_record(*stream.session.decoder, VIDEO_GET_AVC_MESSAGES, list) != 0 || !list.messages)
        return false;
    for (uint32_t i = 0; i < list.count && i < kMostMessages; ++i) {
        const avc_message& message = list.messages[i];
        // Other messages are passed over; the first access unit message decides, and later ones
        // are not looked at.
        if (message.type != AVC_MESSAGE_ACCESS_UNIT) continue;
        if (!message.record) return false;
        avc_access_unit_record access_unit;
        // Copied out rather than read through a cast pointer, so the record's alignment does not
        // matter.
        std::memcpy(&access_unit, message.record, sizeof access_unit);
        return access_unit.is_idr != 0;
    }
    return false;
}

uint32_t picture_flags(stream_instance& stream, Codec codec, uint32_t status) {
    uint32_t flags = (status & VIDEO_STATUS_ERRORS) ? uint32_t{kFlagErrors} : 0;
    // These codecs have no picture record to read, so only the error flag can be derived for them.
    if (codec == Codec::dv || codec == Codec::j2k || codec == Codec::mjpeg) return flags;
    const video_picture_record& picture = picture_record(stream, codec);
    const uint32_t scan = stream.item->container.video.scan_flags;
    switch (codec) {
        case Codec::avc: {
            flags |= structure_flag(picture.picture_structure);
            if (picture.field_sequence == 1) {
                const uint32_t second =
                    header_u32(stream, offsetof(AvcHeaderBlock, field_pair) +
                                           offsetof(avc_field_pair_record, second_field_type));
                // Types 1, 2 and 3 give 0x2000, 0x4000 and 0x8000. The range check matters: a 4
                // would shift into 0x10000, which is `kFlagUnpaired`.
                if (second >= 1 && second <= 3) flags |= kFlagSecondTop << (second - 1);
            }
            // A progressive frame wins over the field sequence. Otherwise a nonzero sequence means
            // interlaced with a field order, and 0 marks an unpaired picture without any order.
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
            const bool mpeg1 = stream.item->format.stream_type == STREAM_MPEG1_VIDEO;
            // MPEG-1 video counts as progressive whatever the picture record says.
            flags |= mpeg1 || picture.progressive_frame ? kFlagProgressive : kFlagInterlaced;
            const size_t progressive_sequence =
                offsetof(MpegHeaderBlock, extension) +
                offsetof(mpeg_sequence_extension_record, progressive_sequence);
            // The order depends on the sequence, not the picture: a progressive frame within an
            // interlaced sequence gets both the progressive flag and a field order.
            if (header_u32(stream, progressive_sequence) == 0)
                flags |= field_order_flag(picture.top_field_first);
            break;
        }
        case Codec::hevc: {
            // Structures 0, 1 and 2 are turned into 3, 2 and 1 before `structure_flag` sees them;
            // larger values become 4, which also keeps the index inside the table.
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
            // VC-1 takes progressive or interlaced from the container's scan flags, not from the
            // picture. If neither is set, no scan flag is given.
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
        // MVC, MPEG-4 and VC-3 end up here and use the picture record as it stands.
        default:
            flags |= structure_flag(picture.picture_structure);
            flags |= picture.progressive_frame ? kFlagProgressive
                                               : kFlagInterlaced | field_order_flag(picture.top_field_first);
            break;
    }
    // Applies to every codec that gets past the early return above.
    if (picture.repeat_first_field) flags |= kFlagRepeatField;
    return flags;
}

}  // namespace

void set_header_fields(stream_instance& stream, tvx_sample_info_t& info, uint32_t size) {
    info.header_size = size;
    info.header = size ? stream.session.header_block : nullptr;
}

void set_picture_flags(tvx_sample_info_t& info, uint32_t flags) { info.flags = flags; }

/// The views of an MVC stream; the module decodes the first, the base view, only.
uint32_t view_count(const stream_instance& stream) { return std::max(stream.item->view_count, uint32_t{1}); }

void deliver_picture(stream_instance& stream, Codec codec, tvx_sample_info_t& info, uint32_t status) {
    // Runs before the assignments below, so that the flags, count, stream type and header set here
    // are the ones that remain.
    query_picture_info(stream, info);
    uint32_t flags = picture_flags(stream, codec, status);
    // With 2 views in the container the flag tells the host that the further view is not a decoded
    // one, as only the base view is decoded.
    if (codec == Codec::mvc && view_count(stream) > 1) flags |= kFlagViewsRepeated;
    set_picture_flags(info, flags);
    info.count = 1;
    info.stream_type = stream.item->format.stream_type;
    // For AVC and MVC the size ends before `field_pair`, which is still in the block but outside
    // the range given to the host.
    set_header_fields(stream, info, traits_of(codec).header_bytes);
}

}  // namespace trovix
