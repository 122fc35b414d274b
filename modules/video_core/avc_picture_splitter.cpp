/*
 * Sorts the NAL units of an H.264 stream by their role in an access unit and works out the facts
 * of each picture from its first slice. examine dispatches on the NAL type. Parameter sets and SEI
 * values are stored as they arrive, because slices are parsed against the stored sets and facts_of
 * uses up the pending SEI values, so units have to come in stream order. Each picture gets a
 * display key of period, order count and decode index, and decodable compares it with the key from
 * which output is right.
 */
#include "modules/video_core/avc_picture_splitter.h"

namespace trovix::vdec {

using namespace SPL_H264;

namespace {

constexpr uint8_t kForbiddenBit = 0x80;
constexpr uint8_t kNalTypeMask = 0x1F;
// Table 7-1: the depth parameter set, and two reserved types that open an access unit as it does.
constexpr uint8_t kNalDepthParameterSet = 16;
constexpr uint8_t kNalReserved17 = 17;
constexpr uint8_t kNalReserved18 = 18;

/// The type of a picture of which this is a slice, as slice_type modulo 5 gives it (Table 7-6).
uint32_t picture_type_of(SliceKind kind) {
    switch (kind) {
        case SliceKind::kP:
        case SliceKind::kSP: return VIDEO_PICTURE_P;
        case SliceKind::kB: return VIDEO_PICTURE_B;
        default: return VIDEO_PICTURE_I;
    }
}

bool is_intra(SliceKind kind) { return kind == SliceKind::kI || kind == SliceKind::kSI; }

// The field is stored less 4: a value of 0 means 16 frame numbers, 4 means 256.
uint32_t max_frame_num(const H264SpsFields& sps) {
    return uint32_t{1} << (sps.log2_max_frame_num_minus4 + 4);
}

video_format_record format_record_of(const H264HdrSeqParSet& sps) {
    const VisibleRect shown = GetSpsVisibleRect(sps);
    const SPL::AspectRatio aspect =
        sps.aspect_ratio_info_present_flag ? sps.GetSampleAspectRatio() : SPL::AspectRatio{};
    return {.width = shown.width(),
            .height = shown.height(),
            .sample_aspect_x = aspect.width,
            .sample_aspect_y = aspect.height,
            .profile = sps.profile_idc,
            .level = sps.level_idc,
            .chroma_format = sps.chroma_format_idc,
            .bit_depth = sps.bit_depth_luma_minus8 + 8,
            .colour_primaries = sps.colour_primaries,
            .transfer_characteristics = sps.transfer_characteristics,
            .matrix_coefficients = sps.matrix_coefficients,
            .full_range = sps.video_full_range_flag};
}

}  // namespace

// Sequence sets go first, since picture sets refer to them by id. The stored bytes still have
// their start codes, so the result is itself a byte stream.
Bytes AvcPictureSplitter::parameter_sets() const {
    Bytes sets;
    for (const auto* map : {&sps_bytes_, &pps_bytes_}) {
        for (const auto& [id, bytes] : *map) sets.insert(sets.end(), bytes.begin(), bytes.end());
    }
    return sets;
}

NalPictureSplitter::Examined AvcPictureSplitter::examine(const NalUnitView& unit) {
    const size_t header = start_code_length(unit.bytes);
    // A unit without a start code, with nothing behind it or with the forbidden bit set gets the
    // default result and leaves the state alone.
    if (header == 0 || unit.bytes.size() <= header || (unit.bytes[header] & kForbiddenBit)) return {};
    // A header byte of 0x67 gives nal_ref_idc 3 and type 7, a sequence parameter set.
    const uint8_t nal_ref_idc = unit.bytes[header] >> 5 & 3;
    const uint8_t type = unit.bytes[header] & kNalTypeMask;
    switch (type) {
        case kNalSlice:
        case kNalSlicePartitionA:
        case kNalIdrSlice: return examine_slice(unit.bytes, nal_ref_idc);
        case kNalSps: return examine_sps(unit.bytes);
        case kNalPps: return examine_pps(unit.bytes);
        case kNalSei: return examine_sei(unit.bytes);
        // 7.4.1.2.3. A prefix NAL unit goes before each slice of the base view, and the slice says whether it
        // starts a picture.
        case kNalAccessUnitDelimiter:
        case kNalSubsetSps:
        case kNalDepthParameterSet:
        case kNalReserved17:
        // With in_picture_ cleared, the next slice starts a picture even if its fields equal those
        // of the last one.
        case kNalReserved18: in_picture_ = false; return {.role = NalRole::opens_unit};
        default: return {};
    }
}

NalPictureSplitter::Examined AvcPictureSplitter::examine_sps(std::span<const uint8_t> bytes) {
    in_picture_ = false;
    H264HdrSeqParSet sps;
    if (sps.Parse(bytes, SPL::Strictness::kLenient) && sps.IsValid()) {
        const uint32_t id = sps.seq_parameter_set_id;
        Bytes& stored = sps_bytes_[id];
        // Streams often repeat their sets, and an identical one must not announce a new sequence.
        // A change raises the flag whichever id it concerns, and the next call of facts_of answers
        // it.
        if (!std::equal(stored.begin(), stored.end(), bytes.begin(), bytes.end())) {
            stored.assign(bytes.begin(), bytes.end());
            sps_.insert_or_assign(id, sps);
            sequence_changed_ = true;
        }
    }
    // A set that does not parse leaves the stored one in place but still opens a unit.
    return {.role = NalRole::opens_unit, .parameter_set = true};
}

NalPictureSplitter::Examined AvcPictureSplitter::examine_pps(std::span<const uint8_t> bytes) {
    in_picture_ = false;
    H264HdrPictParSet pps;
    if (pps.Parse(bytes) && pps.IsValid()) {
        // Replaced without a comparison, because a picture set alone does not announce a new
        // sequence.
        pps_.insert_or_assign(pps.pic_parameter_set_id, pps);
        pps_bytes_[pps.pic_parameter_set_id].assign(bytes.begin(), bytes.end());
    }
    return {.role = NalRole::opens_unit, .parameter_set = true};
}

NalPictureSplitter::Examined AvcPictureSplitter::examine_sei(std::span<const uint8_t> bytes) {
    in_picture_ = false;
    H264HdrSEI sei;
    sei.Parse(bytes, sps_for_messages(), SPL::Strictness::kLenient);
    // Only messages that are present overwrite a value, so several SEI units before one picture
    // add up.
    if (sei.recovery_point.present) recovery_ = sei.recovery_point;
    if (sei.pic_timing.present) pic_struct_ = sei.pic_timing.pic_struct;
    return {.role = NalRole::opens_unit, .message = true};
}

// The layout of some messages depends on the sequence set, yet they come before the slice that
// names it. The active set is taken, else the first one stored, else an empty one.
const H264HdrSeqParSet& AvcPictureSplitter::sps_for_messages() const {
    static const H264HdrSeqParSet kNone;
    if (active_sps_) {
        const auto found = sps_.find(*active_sps_);
        if (found != sps_.end()) return found->second;
    }
    return sps_.empty() ? kNone : sps_.begin()->second;
}

NalPictureSplitter::Examined AvcPictureSplitter::examine_slice(std::span<const uint8_t> bytes,
                                                               uint8_t nal_ref_idc) {
    H264HdrSlice slice;
    if (!slice.Parse(bytes, sps_, pps_, SPL::Strictness::kLenient) || !slice.IsValid()) {
        // Without its parameter sets a slice cannot be placed: it is a picture of its own that cannot be
        // decoded, unless it continues one.
        if (in_picture_) return {.role = NalRole::slice, .slice_type = VIDEO_PICTURE_I};
        in_picture_ = true;
        // Without a last slice, starts_picture takes the next slice that parses for a new picture.
        last_slice_.reset();
        // The picture borrows the period and order count of the last one and differs from it in
        // the decode index.
        PictureFacts facts{.key = {.period = last_key_.period,
                                   .order_count = last_key_.order_count,
                                   .decode_index = ++decode_index_}};
        facts.record.picture_type = VIDEO_PICTURE_I;
        facts.record.picture_structure = VIDEO_FRAME_PICTURE;
        facts.format = format_;
        return {.role = NalRole::first_slice, .picture = std::move(facts)};
    }
    const uint32_t type = picture_type_of(slice.GetKind());
    if (in_picture_ && !starts_picture(slice, nal_ref_idc))
        return {.role = NalRole::slice, .slice_type = type};
    in_picture_ = true;
    PictureFacts facts = facts_of(slice, nal_ref_idc);
    // Only the first slice of a picture is stored, so later slices are compared with that one.
    last_slice_ = slice;
    last_nal_ref_idc_ = nal_ref_idc;
    last_idr_ = slice.IsIdr();
    return {.role = NalRole::first_slice, .picture = std::move(facts)};
}

// 7.4.1.2.4: the first VCL NAL unit of a new primary coded picture.
bool AvcPictureSplitter::starts_picture(const H264HdrSlice& slice, uint8_t nal_ref_idc) const {
    if (!last_slice_) return true;
    const H264SliceFields& last = *last_slice_;
    // A redundant slice repeats part of a picture already begun.
    if (slice.redundant_pic_cnt > 0) return false;
    const auto sps = sps_.find(slice.seq_parameter_set_id);
    const uint32_t poc_type = sps != sps_.end() ? sps->second.pic_order_cnt_type : 0;
    // One difference is enough. nal_ref_idc counts only as zero or not: 3 followed by 2 stays in
    // the picture, 3 followed by 0 starts another. The order count fields are compared only for
    // the type that carries them.
    return slice.frame_num != last.frame_num || slice.pic_parameter_set_id != last.pic_parameter_set_id ||
           slice.field_pic_flag != last.field_pic_flag ||
           (slice.field_pic_flag && slice.bottom_field_flag != last.bottom_field_flag) ||
           ((nal_ref_idc == 0) != (last_nal_ref_idc_ == 0)) ||
           (poc_type == 0 && (slice.pic_order_cnt_lsb != last.pic_order_cnt_lsb ||
                              slice.delta_pic_order_cnt_bottom != last.delta_pic_order_cnt_bottom)) ||
           (poc_type == 1 && slice.delta_pic_order_cnt != last.delta_pic_order_cnt) ||
           slice.IsIdr() != last_idr_ || (slice.IsIdr() && slice.idr_pic_id != last.idr_pic_id);
}

// Runs once for each picture whose first slice parsed, since it advances the counters and uses up
// pending state. The slice was parsed against sps_, so its set is there for `at`.
PictureFacts AvcPictureSplitter::facts_of(const H264HdrSlice& slice, uint8_t nal_ref_idc) {
    const H264HdrSeqParSet& sps = sps_.at(slice.seq_parameter_set_id);
    PictureFacts facts;
    facts.idr = slice.IsIdr();
    facts.referenced = nal_ref_idc != 0;
    // A second field has the opposite parity, the same frame_num and the same use as a reference
    // as the field before it. An IDR field is never second, but a P field after an IDR field can
    // be.
    facts.second_field = pending_field_ && slice.field_pic_flag &&
                         slice.bottom_field_flag != pending_field_->bottom &&
                         slice.frame_num == pending_field_->frame_num &&
                         (nal_ref_idc != 0) == pending_field_->reference && !facts.idr;
    if (slice.field_pic_flag && !facts.second_field) {
        pending_field_ = PendingField{slice.frame_num, slice.bottom_field_flag, nal_ref_idc != 0};
    } else {
        // A frame or a second field ends the wait, so a third field in a row opens a new pair.
        pending_field_.reset();
    }

    // The counts build on those of earlier pictures, so they are advanced even for a picture that
    // turns out not to be decodable.
    const AvcOrderCounts counts = order_count_.next(slice, sps, nal_ref_idc, facts.idr);
    // C.4.4 and C.4.5.3: every picture before an IDR picture, or one that resets the counts, is shown first.
    if (!facts.second_field && (facts.idr || slice.has_memory_management_5)) ++period_;
    // Order counts start again at an IDR picture; the raised period puts its count of 0 after a
    // count of 40 from before it.
    facts.key = {.period = period_, .order_count = counts.picture, .decode_index = ++decode_index_};
    last_key_ = facts.key;

    // Also true for the first picture after forget_position, which clears active_sps_. Otherwise
    // pictures go on sharing one format object.
    if (!active_sps_ || *active_sps_ != slice.seq_parameter_set_id || sequence_changed_) {
        active_sps_ = slice.seq_parameter_set_id;
        sequence_changed_ = false;
        format_ = format_of(sps);
        facts.header_status = VIDEO_STATUS_NEW_SEQUENCE;
    }
    facts.format = format_;
    facts.decodable = decodable(slice, sps, facts.key);
    describe(facts.record, slice, sps, counts);
    // decodable and describe have read both values, which apply to this picture alone.
    recovery_.reset();
    pic_struct_ = kNoPicStruct;
    return facts;
}

bool AvcPictureSplitter::decodable(const H264HdrSlice& slice, const H264SpsFields& sps,
                                   const DisplayKey& key) {
    // An IDR picture is right by itself, so it moves the boundary to its own key and cancels a
    // recovery still awaited.
    if (slice.IsIdr()) {
        have_start_ = true;
        boundary_ = key;
        recovery_frame_num_.reset();
    } else if (!have_start_ && (recovery_ || is_intra(slice.GetKind()))) {
        // A recovery point, or an I picture taken as one: what is shown from it on is decoded right. With a
        // recovery_frame_cnt the pictures are right from the one that it names.
        have_start_ = true;
        if (recovery_ && recovery_->recovery_frame_cnt > 0) {
            // Frame numbers wrap: with 16 of them, frame_num 14 and a count of 5 name frame 3.
            recovery_frame_num_ = (slice.frame_num + recovery_->recovery_frame_cnt) % max_frame_num(sps);
        } else {
            boundary_ = key;
        }
    }
    if (recovery_frame_num_ && slice.frame_num == *recovery_frame_num_) {
        boundary_ = key;
        recovery_frame_num_.reset();
    }
    // The boundary is empty while the recovery frame is awaited. Pictures decoded after the start
    // but shown before it have a smaller key and are refused, as they may refer to pictures from
    // before the start.
    return have_start_ && boundary_ && key >= *boundary_;
}

void AvcPictureSplitter::describe(video_picture_record& record, const H264HdrSlice& slice,
                                  const H264SpsFields& sps, const AvcOrderCounts& counts) const {
    // Order counts commonly rise by two per frame, so a count of 8 becomes 4.
    record.temporal_reference = static_cast<uint32_t>(counts.picture / 2);
    record.picture_type = picture_type_of(slice.GetKind());
    if (slice.field_pic_flag) {
        record.picture_structure = slice.bottom_field_flag ? VIDEO_BOTTOM_FIELD : VIDEO_TOP_FIELD;
        record.top_field_first = !slice.bottom_field_flag;
    } else {
        record.picture_structure = VIDEO_FRAME_PICTURE;
        // The field with the lower count is shown first; equal counts give the top field.
        record.top_field_first = counts.top <= counts.bottom;
    }
    // Without a pic_struct, a frame picture counts as interlaced only if the sequence allows
    // macroblock-adaptive field coding.
    bool interlaced = slice.field_pic_flag || (!sps.frame_mbs_only_flag && sps.mb_adaptive_frame_field_flag);
    // Table D-1.
    switch (pic_struct_) {
        case kPicStructTopField:
        case kPicStructBottomField: interlaced = true; break;
        case kPicStructTopBottom:
        case kPicStructBottomTop:
            interlaced = true;
            record.top_field_first = pic_struct_ == kPicStructTopBottom;
            break;
        case kPicStructTopBottomTop:
        case kPicStructBottomTopBottom:
            // Three fields come from one frame, and the repeat alone does not make it interlaced.
            record.top_field_first = pic_struct_ == kPicStructTopBottomTop;
            record.repeat_first_field = 1;
            break;
        case kPicStructFrameDoubling:
        case kPicStructFrameTripling: record.repeat_first_field = 1; break;
        default: break;
    }
    record.progressive_frame = !interlaced;
    record.field_sequence = interlaced;
}

void AvcPictureSplitter::complete(PictureFacts& facts) const {
    // Takes picture_type as it stands at this call, so a value changed since describe is carried
    // over.
    facts.record.picture_coding_type = facts.record.picture_type;
}

std::shared_ptr<const StreamFormat> AvcPictureSplitter::format_of(const H264HdrSeqParSet& sps) {
    // A new object each time, so pictures that hold the previous format keep it unchanged.
    auto format = std::make_shared<StreamFormat>();
    format->format = format_record_of(sps);
    format->sequence.horizontal_size = format->format.width;
    format->sequence.vertical_size = format->format.height;
    return format;
}

void AvcPictureSplitter::forget_position() {
    last_slice_.reset();
    in_picture_ = false;
    pending_field_.reset();
    recovery_.reset();
    pic_struct_ = kNoPicStruct;
    order_count_.restart();
    ++period_;
    have_start_ = false;
    boundary_.reset();
    recovery_frame_num_.reset();
    active_sps_.reset();
}

}  // namespace trovix::vdec
