/*
 * Sorts NAL units into pictures and works out where each picture stands in display order.
 * examine() reads the two-byte header and passes the unit on: parameter sets are stored, SEI
 * values are held for a later picture, and the first slice of a picture goes to facts_of(), which
 * uses order_count(), decodable() and describe() in turn. A slice can be read only with the SPS
 * and PPS stored before it. These methods share the position in the stream, so units must come in
 * stream order; forget_position() drops that position but keeps the parameter sets.
 */
#include "modules/video_core/hevc_picture_splitter.h"

namespace trovix::vdec {

using namespace SPL_HEVC;

namespace {

constexpr uint8_t kForbiddenBit = 0x80;
constexpr uint8_t kNalReservedIrap23 = 23;
constexpr uint8_t kNalFirstReservedOpener = 41;  // 41 to 44 and 48 to 55 open an access unit (7.4.2.4.4).
constexpr uint8_t kNalLastReservedOpener = 44;
constexpr uint8_t kNalFirstUnspecifiedOpener = 48;
constexpr uint8_t kNalLastUnspecifiedOpener = 55;
constexpr uint8_t kNalLastSubLayerNonReference = 14;

// The range ends with the reserved types 22 and 23, so a reserved IRAP type is treated as a CRA
// picture is.
bool is_irap(uint8_t type) { return type >= kNalBlaWLp && type <= kNalReservedIrap23; }
bool is_idr(uint8_t type) { return type == kNalIdrWRadl || type == kNalIdrNLp; }
bool is_rasl(uint8_t type) { return type == kNalRaslN || type == kNalRaslR; }
bool is_radl(uint8_t type) { return type == kNalRadlN || type == kNalRadlR; }
/// A sub-layer non-reference picture: the even types up to 14.
bool is_sub_layer_non_reference(uint8_t type) {
    // Parity alone is not enough: IRAP types such as 16 and 20 are even too, yet they must update
    // the count that order_count() goes on from.
    return type <= kNalLastSubLayerNonReference && type % 2 == 0;
}

uint32_t picture_type_of(uint32_t slice_type) {
    switch (slice_type) {
        case kSliceB: return VIDEO_PICTURE_B;
        case kSliceP: return VIDEO_PICTURE_P;
        default: return VIDEO_PICTURE_I;
    }
}

}  // namespace

// Joins the stored units, start codes included, by kind and then by identifier. VPS come before
// SPS and SPS before PPS, so that a set follows the ones it refers to.
Bytes HevcPictureSplitter::parameter_sets() const {
    Bytes sets;
    for (const auto* map : {&vps_bytes_, &sps_bytes_, &pps_bytes_}) {
        for (const auto& [id, bytes] : *map) sets.insert(sets.end(), bytes.begin(), bytes.end());
    }
    return sets;
}

NalPictureSplitter::Examined HevcPictureSplitter::examine(const NalUnitView& unit) {
    const size_t header = start_code_length(unit.bytes);
    // A unit without a start code, without both header bytes or with the forbidden bit set is
    // passed over before it can change any state.
    if (header == 0 || unit.bytes.size() < header + 2 || (unit.bytes[header] & kForbiddenBit)) return {};
    // 7.3.1.2: forbidden_zero_bit, nal_unit_type (6 bits), nuh_layer_id (6), nuh_temporal_id_plus1 (3).
    const uint8_t type = unit.bytes[header] >> 1 & 0x3F;
    // The layer is spread over both bytes, with its top bit in the lowest bit of the first. Bytes
    // 42 01 give type 33 (an SPS), layer 0 and temporal_id_plus1 1.
    const uint8_t layer = (unit.bytes[header] & 1) << 5 | unit.bytes[header + 1] >> 3;
    const uint8_t temporal_id_plus1 = unit.bytes[header + 1] & 7;
    // Slices of other layers would otherwise be taken for pictures of the base layer. A
    // temporal_id_plus1 of 0 must stop here, since 1 is subtracted from it below.
    if (layer != 0 || temporal_id_plus1 == 0) return {};
    if (type < kNalVps) return examine_slice(unit.bytes, temporal_id_plus1 - 1);
    switch (type) {
        case kNalVps:
        case kNalSps:
        case kNalPps: return examine_parameter_set(unit.bytes, type);
        case kNalPrefixSei: return examine_sei(unit.bytes);
        case kNalEndOfSequence:
        // Stays set until the next IRAP picture that can be read, which then starts a new period
        // even if it is a CRA picture.
        case kNalEndOfBitstream: after_sequence_end_ = true; return {};
        // With in_picture_ cleared, the next slice starts a picture even if the slice that carried
        // the first-slice flag was lost.
        case kNalAccessUnitDelimiter: in_picture_ = false; return {.role = NalRole::opens_unit};
        default: break;
    }
    if ((type >= kNalFirstReservedOpener && type <= kNalLastReservedOpener) ||
        (type >= kNalFirstUnspecifiedOpener && type <= kNalLastUnspecifiedOpener)) {
        in_picture_ = false;
        return {.role = NalRole::opens_unit};
    }
    return {};
}

// A set that cannot be parsed still returns opens_unit, since its place in the stream ends the
// picture before it all the same.
NalPictureSplitter::Examined HevcPictureSplitter::examine_parameter_set(std::span<const uint8_t> bytes,
                                                                        uint8_t type) {
    in_picture_ = false;
    if (type == kNalVps) {
        // Its identifier is the first four bits of the payload.
        const size_t header = start_code_length(bytes);
        // A VPS is kept just as bytes for parameter_sets(); its other fields are not read. A
        // payload byte of 0x1C gives identifier 1.
        if (bytes.size() > header + 2) vps_bytes_[bytes[header + 2] >> 4].assign(bytes.begin(), bytes.end());
    } else if (type == kNalSps) {
        THEVCHdrSPS sps;
        if (sps.ParseBuffer(bytes, SPL::Strictness::kLenient) && sps.IsValid()) {
            Bytes& stored = sps_bytes_[sps.sps_seq_parameter_set_id];
            // Streams often repeat an SPS. Only one whose bytes differ replaces the stored one and
            // sets sequence_changed_, so a repeat does not make facts_of() announce a new
            // sequence.
            if (!std::equal(stored.begin(), stored.end(), bytes.begin(), bytes.end())) {
                stored.assign(bytes.begin(), bytes.end());
                sps_.insert_or_assign(sps.sps_seq_parameter_set_id, sps);
                sequence_changed_ = true;
            }
        }
    } else {
        THEVCHdrPPS pps;
        if (pps.ParseBuffer(bytes, SPL::Strictness::kLenient) && pps.IsValid()) {
            pps_.insert_or_assign(pps.pps_pic_parameter_set_id, pps);
            pps_bytes_[pps.pps_pic_parameter_set_id].assign(bytes.begin(), bytes.end());
        }
    }
    return {.role = NalRole::opens_unit, .parameter_set = true};
}

NalPictureSplitter::Examined HevcPictureSplitter::examine_sei(std::span<const uint8_t> bytes) {
    in_picture_ = false;
    THEVCHdrSEI sei;
    // The layout of a picture timing message depends on fields of the SPS, so the active one is
    // named where it is known.
    if (active_sps_) {
        sei.ParseBuffer(bytes, sps_, *active_sps_);
    } else {
        sei.ParseBuffer(bytes, sps_);
    }
    // Both values wait for the next picture whose slice header can be read; facts_of() uses and
    // then clears them.
    if (sei.HasPayloadType(SPL_H264::kSeiRecoveryPoint)) recovery_ = sei.recovery_point;
    if (sei.HasPayloadType(SPL_H264::kSeiPicTiming)) pic_struct_ = sei.pic_timing.pic_struct;
    return {.role = NalRole::opens_unit, .message = true};
}

NalPictureSplitter::Examined HevcPictureSplitter::examine_slice(std::span<const uint8_t> bytes,
                                                                uint8_t temporal_id) {
    THEVCHdrSlice slice;
    // The flag is read on its own because it needs no parameter sets: a new picture is recognised
    // even when the full header cannot be parsed.
    const bool first = slice.ParseFirstSliceFlag(bytes) && slice.first_slice_segment_in_pic_flag;
    if (!first && in_picture_) {
        // A dependent segment takes its type from the one before it.
        const bool parsed =
            slice.ParseBuffer(bytes, sps_, pps_) && slice.IsValid() && !slice.dependent_slice_segment_flag;
        return {.role = NalRole::slice, .slice_type = picture_type_of(parsed ? slice.slice_type : kSliceI)};
    }
    const bool parsed = slice.ParseBuffer(bytes, sps_, pps_) && slice.IsValid();
    in_picture_ = true;
    // Borrows the period and order count of the last picture that was placed, so only the new
    // decode index tells the two apart.
    if (!parsed) {
        // Without its parameter sets a slice cannot be placed: it is a picture of its own that cannot be
        // decoded.
        PictureFacts facts{.key = {.period = last_key_.period,
                                   .order_count = last_key_.order_count,
                                   .decode_index = ++decode_index_}};
        facts.record.picture_type = VIDEO_PICTURE_I;
        facts.record.picture_structure = VIDEO_FRAME_PICTURE;
        facts.format = format_;
        return {.role = NalRole::first_slice, .picture = std::move(facts)};
    }
    return {.role = NalRole::first_slice, .picture = facts_of(slice, temporal_id)};
}

// Needs a slice that was parsed, as sps_.at() throws on an unknown identifier. The order of steps
// matters: after_sequence_end_ is read before an IRAP picture clears it, and the SEI values are
// cleared only after decodable() and describe() have used them.
PictureFacts HevcPictureSplitter::facts_of(const THEVCHdrSlice& slice, uint8_t temporal_id) {
    const THEVCHdrSPS& sps = sps_.at(slice.seq_parameter_set_id);
    const uint8_t type = slice.nal_unit_type;
    // 8.1.3: an IRAP picture at the start, after an end of sequence, or of a kind that says so.
    const bool no_rasl_output = is_irap(type) && (is_idr(type) || type < kNalIdrWRadl || after_sequence_end_);
    if (is_irap(type)) after_sequence_end_ = false;

    PictureFacts facts;
    facts.idr = is_idr(type);
    const int64_t count = order_count(slice, sps, no_rasl_output, temporal_id);
    // Order counts start over at such a picture, so a count of 0 here can follow one of 40. The
    // period, raised before the key is built, keeps the two apart.
    if (no_rasl_output) ++period_;
    facts.key = {.period = period_, .order_count = count, .decode_index = ++decode_index_};
    last_key_ = facts.key;
    facts.shown = slice.pic_output_flag;

    // Without an active SPS, as at the start or after forget_position(), the sequence is announced
    // again even if nothing in it has changed.
    if (!active_sps_ || *active_sps_ != slice.seq_parameter_set_id || sequence_changed_) {
        active_sps_ = slice.seq_parameter_set_id;
        sequence_changed_ = false;
        format_ = format_of(sps);
        facts.header_status = VIDEO_STATUS_NEW_SEQUENCE;
    }
    facts.format = format_;
    facts.decodable = decodable(slice, no_rasl_output, facts.key);
    describe(facts.record, slice);
    recovery_.reset();
    pic_struct_.reset();
    return facts;
}

// 8.3.1
int64_t HevcPictureSplitter::order_count(const THEVCHdrSlice& slice, const HEVCSpsFields& sps,
                                         bool no_rasl_output, uint8_t temporal_id) {
    // Slices carry only the low bits of the order count. A field value of 4 gives a range of 1 <<
    // 8 = 256, with lsb from 0 to 255.
    const int64_t max_lsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    const int64_t lsb = slice.slice_pic_order_cnt_lsb;
    int64_t msb = 0;
    if (!no_rasl_output && previous_tid0_count_) {
        // The mask gives 0 to max_lsb - 1 for negative counts too: with a range of 256, -3 gives
        // 253 and previous_msb becomes -256.
        const int64_t previous_lsb = *previous_tid0_count_ & (max_lsb - 1);
        const int64_t previous_msb = *previous_tid0_count_ - previous_lsb;
        msb = previous_msb;
        // A jump of half the range or more counts as a wrap. With a range of 256, lsb 2 after a
        // count of 254 is 252 away, so msb becomes 256 and the count 258. The branch below is the
        // way back: lsb 254 after a count of 258 gives msb 0 and count 254, a picture decoded
        // after the wrap but shown before it.
        if (lsb < previous_lsb && previous_lsb - lsb >= max_lsb / 2) {
            msb = previous_msb + max_lsb;
        } else if (lsb > previous_lsb && lsb - previous_lsb > max_lsb / 2) {
            msb = previous_msb - max_lsb;
        }
    }
    const int64_t count = msb + lsb;
    const uint8_t type = slice.nal_unit_type;
    // Where the stream is entered, the pictures after the first count on from it, whatever it is.
    if (!previous_tid0_count_ ||
        (temporal_id == 0 && !is_rasl(type) && !is_radl(type) && !is_sub_layer_non_reference(type))) {
        // Pictures that may be dropped from a stream do not move this count, so later counts come
        // out the same with or without them.
        previous_tid0_count_ = count;
    }
    return count;
}

// Not a pure query: it also moves the start state, so it must run once for each placed picture, in
// decoding order.
bool HevcPictureSplitter::decodable(const THEVCHdrSlice& slice, bool no_rasl_output, const DisplayKey& key) {
    const uint8_t type = slice.nal_unit_type;
    if (is_irap(type)) {
        if (no_rasl_output) {
            have_start_ = true;
            // This IRAP picture needs nothing before it, so a boundary set by an earlier recovery
            // point no longer applies.
            recovery_boundary_.reset();
        }
        // 8.1.3: the RASL pictures of such a picture refer to pictures that the decoder has not had.
        skip_leading_ = no_rasl_output;
    } else if (!have_start_ && recovery_) {
        // A recovery point (D.3.8): what is shown from the picture that it names on is decoded right.
        have_start_ = true;
        // A picture with count 16 and a recovery_poc_cnt of 8 puts the boundary at 24; pictures of
        // this period with lower counts are reported as not decodable.
        recovery_boundary_ =
            DisplayKey{.period = key.period, .order_count = key.order_count + recovery_->recovery_poc_cnt};
    }
    if (!have_start_ || (is_rasl(type) && skip_leading_)) return false;
    return !recovery_boundary_ ||
           DisplayKey{.period = key.period, .order_count = key.order_count} >= *recovery_boundary_;
}

// Without a picture timing message the value is 0, which leaves the picture a progressive frame.
void HevcPictureSplitter::describe(video_picture_record& record, const THEVCHdrSlice& slice) const {
    record.temporal_reference = slice.slice_pic_order_cnt_lsb;
    record.picture_type = picture_type_of(slice.slice_type);
    record.picture_structure = VIDEO_FRAME_PICTURE;
    record.progressive_frame = 1;
    // Table D.2.
    switch (pic_struct_.value_or(0)) {
        case 1:
        case 9:
        case 11:
            record.picture_structure = VIDEO_TOP_FIELD;
            record.top_field_first = 1;
            record.progressive_frame = 0;
            break;
        case 2:
        case 10:
        case 12:
            record.picture_structure = VIDEO_BOTTOM_FIELD;
            record.progressive_frame = 0;
            break;
        case 3:
            record.top_field_first = 1;
            record.progressive_frame = 0;
            break;
        case 4: record.progressive_frame = 0; break;
        // Cases 5 and 6 show three fields, the first one again at the end, hence
        // repeat_first_field.
        case 5:
            record.top_field_first = 1;
            record.repeat_first_field = 1;
            record.progressive_frame = 0;
            break;
        case 6:
            record.repeat_first_field = 1;
            record.progressive_frame = 0;
            break;
        case 7:
        // Frame doubling and tripling are both recorded as a repeat; the frame stays progressive,
        // so field_sequence becomes 0.
        case 8: record.repeat_first_field = 1; break;
        default: break;
    }
    record.field_sequence = !record.progressive_frame;
}

void HevcPictureSplitter::complete(PictureFacts& facts) const {
    // The HEVC decoder's records count its types as slice_type does (Table 7-7).
    const uint32_t type = facts.record.picture_type;
    // Translates picture_type and not the slice's own type, so a type changed since describe()
    // carries over.
    facts.record.picture_coding_type = type == VIDEO_PICTURE_B   ? HEVC_PICTURE_B
                                       : type == VIDEO_PICTURE_P ? HEVC_PICTURE_P
                                                                 : HEVC_PICTURE_I;
}

std::shared_ptr<const StreamFormat> HevcPictureSplitter::format_of(const THEVCHdrSPS& sps) const {
    auto format = std::make_shared<StreamFormat>();
    // The sizes below are those of the visible rectangle, not of the coded picture, which is
    // padded to whole coding blocks.
    const SPL_H264::VisibleRect shown = sps.GetVisibleRect();
    const SPL::AspectRatio aspect =
        sps.aspect_ratio_info_present_flag ? sps.GetSampleAspectRatio() : SPL::AspectRatio{};
    format->format = {.width = shown.width(),
                      .height = shown.height(),
                      .sample_aspect_x = aspect.width,
                      .sample_aspect_y = aspect.height,
                      .profile = sps.profile_tier_level.general_profile_idc,
                      .level = sps.profile_tier_level.general_level_idc,
                      .chroma_format = sps.chroma_format_idc,
                      .bit_depth = sps.bit_depth_luma_minus8 + 8,
                      .colour_primaries = sps.colour_primaries,
                      .transfer_characteristics = sps.transfer_characteristics,
                      .matrix_coefficients = sps.matrix_coefficients,
                      .full_range = sps.video_full_range_flag};
    format->sequence.horizontal_size = format->format.width;
    format->sequence.vertical_size = format->format.height;
    return format;
}

// period_ and decode_index_ are kept, so later keys go on from the earlier ones. With
// after_sequence_end_ set, the next readable IRAP picture raises the period; with active_sps_
// empty, the next placed picture announces its sequence.
void HevcPictureSplitter::forget_position() {
    in_picture_ = false;
    after_sequence_end_ = true;
    previous_tid0_count_.reset();
    recovery_.reset();
    pic_struct_.reset();
    have_start_ = false;
    skip_leading_ = false;
    recovery_boundary_.reset();
    active_sps_.reset();
}

}  // namespace trovix::vdec
