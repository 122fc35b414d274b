/*
 * Walks the SEI messages of one NAL unit and keeps the contents of four kinds: buffering period,
 * picture timing, recovery point and one tagged user data record. For each message Parse reads the
 * type and size, gives ParseMessage its own copy of the reader, and then skips the payload by its
 * declared size. A handler that reads too little or stops early therefore cannot shift the start
 * of the next message. Buffering period and picture timing have field widths set by the sequence
 * parameter set, so they are read only when that set is valid.
 */
#include "parsers/h264/sei.h"

#include <algorithm>

namespace trovix::SPL_H264 {
namespace {

using SPL::BitstreamReader;

struct PicStructTraits {
    uint8_t clock_timestamps;
    float display_factor;
};
// Indexed by pic_struct, so the order must follow the enumerators from kPicStructFrame on. The
// size of the table is also the range check: a four-bit pic_struct of 9 to 15 has no entry. Entry
// 5, top-bottom-top, has three timestamps and lasts 1.5 frames.
constexpr std::array<PicStructTraits, 9> kPicStructs = {
    {{1, 1}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 1.5}, {3, 1.5}, {2, 2}, {3, 3}}};

/// What E.2.2 infers without HRD parameters.
constexpr uint32_t kDefaultTimeOffsetLength = 24;

void read_clock_timestamp(BitstreamReader& reader, uint32_t time_offset_length, H264ClockTimestamp& stamp) {
    if (!read_flag(reader, stamp.clock_timestamp_flag)) return;
    stamp.ct_type = reader.ReadBits(2);
    stamp.nuit_field_based_flag = reader.ReadFlag();
    stamp.counting_type = reader.ReadBits(5);
    stamp.full_timestamp_flag = reader.ReadFlag();
    stamp.discontinuity_flag = reader.ReadFlag();
    stamp.cnt_dropped_flag = reader.ReadFlag();
    stamp.n_frames = reader.ReadBits(8);
    const bool full = stamp.full_timestamp_flag;
    // A full timestamp carries all three values with no flags between them, so the short circuit
    // must keep read_flag from consuming a bit. The three flags then stay unset although the
    // values are filled in. Otherwise the flags nest: hours can follow only minutes, and minutes
    // only seconds.
    if (full || read_flag(reader, stamp.seconds_flag)) {
        stamp.seconds_value = reader.ReadBits(6);
        if (full || read_flag(reader, stamp.minutes_flag)) {
            stamp.minutes_value = reader.ReadBits(6);
            if (full || read_flag(reader, stamp.hours_flag)) stamp.hours_value = reader.ReadBits(5);
        }
    }
    stamp.time_offset = reader.ReadBits(time_offset_length);
}

std::vector<H264InitialCpbRemoval> read_initial_removals(BitstreamReader& reader,
                                                         const H264HrdParameters& hrd) {
    // Stored less one in five bits, so each value takes 1 to 32 bits.
    const uint32_t length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    std::vector<H264InitialCpbRemoval> entries(hrd.cpb_cnt_minus1 + 1);
    // A braced list is evaluated from left to right, so the delay is read before its offset. A
    // call with the two reads as arguments would not promise that order.
    for (H264InitialCpbRemoval& entry : entries) entry = {reader.ReadBits(length), reader.ReadBits(length)};
    return entries;
}

}  // namespace

uint32_t num_clock_ts(int32_t pic_struct) {
    // The sign is tested before the cast, since kNoPicStruct (-1) would turn into a huge index. It
    // gives 0 timestamps, as 9 does.
    const bool specified = pic_struct >= 0 && static_cast<size_t>(pic_struct) < kPicStructs.size();
    return specified ? kPicStructs[static_cast<size_t>(pic_struct)].clock_timestamps : 0;
}

bool H264HdrSEI::Parse(ByteSpan data, const H264HdrSeqParSet& sps, SPL::Strictness strictness) {
    constexpr uint64_t kMaxPayloadSize = INT32_MAX;
    const bool strict = strictness == SPL::Strictness::kStrict;
    Reset();
    if (!ReadNalHeader(data, kNalSei)) return false;

    BitstreamReader reader = PayloadOf(data);
    while (!at_trailing_bits(reader)) {
        const auto type = static_cast<uint32_t>(read_sei_number(reader));
        const uint64_t size = read_sei_number(reader);
        if (size > kMaxPayloadSize) return SetInvalid();
        // Also the way out when the type or size itself ran past the end, because holds_bytes
        // fails on a reader in error.
        if (!holds_bytes(reader, size)) return SetNeedMoreData();
        if (size == 0) {
            if (strict) break;
            continue;
        }
        if (strict && type > kSeiMultiviewSceneInfo) return true;
        // The type is recorded only if the handler accepts the message, but the payload is skipped
        // either way.
        if (ParseMessage(type, reader, sps, strict)) payload_types.push_back(type);
        reader.SkipBits(size * 8);
    }
    return SetValid();
}

bool H264HdrSEI::HasPayloadType(uint32_t type) const {
    return std::ranges::find(payload_types, type) != payload_types.end();
}

bool H264HdrSEI::ParseMessage(uint32_t type, BitstreamReader reader, const H264HdrSeqParSet& sps,
                              bool strict) {
    switch (type) {
        case kSeiBufferingPeriod:
            if (sps.IsValid()) ParseBufferingPeriod(reader, sps);
            return sps.IsValid();
        case kSeiPicTiming:
            // A refusal here leaves the message out of payload_types and does not end the walk.
            return sps.IsValid() && (sps.timing_info_present_flag || !strict) && ParsePicTiming(reader, sps);
        case kSeiUserDataUnregistered: ParseUserDataUnregistered(reader); return true;
        case kSeiRecoveryPoint: ParseRecoveryPoint(reader); return true;
        default: return true;
    }
}

void H264HdrSEI::ParseBufferingPeriod(BitstreamReader& reader, const H264SpsFields& sps) {
    // Assigning the whole struct empties both lists, so a second buffering period does not keep
    // entries of the first.
    buffering_period = {.present = true, .seq_parameter_set_id = reader.ReadUE()};
    if (sps.nal_hrd_parameters_present_flag)
        buffering_period.nal = read_initial_removals(reader, sps.nal_hrd);
    if (sps.vcl_hrd_parameters_present_flag)
        buffering_period.vcl = read_initial_removals(reader, sps.vcl_hrd);
}

bool H264HdrSEI::ParsePicTiming(BitstreamReader& reader, const H264SpsFields& sps) {
    // Filled in locally and stored only at the end, so a reserved pic_struct leaves an earlier
    // pic_timing as it was. Without a pic_struct in the stream the picture counts as one plain
    // frame with no timestamps.
    H264PicTiming timing{.present = true, .pic_struct = kPicStructFrame, .display_factor = 1};
    const H264HrdParameters* hrd = sps.GetHrd();
    if (hrd) {
        timing.cpb_removal_delay = reader.ReadBits(hrd->cpb_removal_delay_length_minus1 + 1);
        timing.dpb_output_delay = reader.ReadBits(hrd->dpb_output_delay_length_minus1 + 1);
    }
    if (sps.pic_struct_present_flag) {
        const uint32_t pic_struct = reader.ReadBits(4);
        if (pic_struct >= kPicStructs.size()) return false;
        timing.pic_struct = static_cast<int32_t>(pic_struct);
        timing.NumClockTS = num_clock_ts(timing.pic_struct);
        timing.display_factor = kPicStructs[pic_struct].display_factor;
        // An HRD length of 0 is a real value, meaning no offset bits, and must not fall back to
        // the default.
        const uint32_t time_offset_length = hrd ? hrd->time_offset_length : kDefaultTimeOffsetLength;
        // NumClockTS comes from the table, whose largest count, 3, is the size of
        // clock_timestamps.
        for (uint32_t i = 0; i < timing.NumClockTS; ++i) {
            read_clock_timestamp(reader, time_offset_length, timing.clock_timestamps[i]);
        }
    }
    pic_timing = timing;
    return true;
}

void H264HdrSEI::ParseRecoveryPoint(BitstreamReader& reader) {
    recovery_point.present = true;
    recovery_point.recovery_frame_cnt = reader.ReadUE();
    recovery_point.exact_match_flag = reader.ReadFlag();
    recovery_point.broken_link_flag = reader.ReadFlag();
    recovery_point.changing_slice_group_idc = reader.ReadBits(2);
}

void H264HdrSEI::ParseUserDataUnregistered(BitstreamReader& reader) {
    constexpr std::array<uint8_t, 20> kUuidAndTag = {0xf7, 0x49, 0x3e, 0xb3, 0xd4, 0x00, 0x47,
                                                     0x96, 0x86, 0x86, 0xc9, 0x70, 0x7b, 0x64,
                                                     0x37, 0x2a, 'U',  'M',  'I',  'D'};
    // Filler bytes spread the five bytes of a pack over eight.
    constexpr std::array<bool, 8> kIsPackByte = {true, false, true, true, false, true, true, false};
    constexpr int64_t kMinBits = 212;

    if (reader.GetBitsLeft() < kMinBits) return;
    if (!std::ranges::all_of(kUuidAndTag, [&](uint8_t byte) { return reader.ReadBits(8) == byte; })) return;
    // The position counts every byte read, kept only those stored. Of each eight bytes, those at
    // 0, 2, 3, 5 and 6 are stored, so payload[10], the start of the third pack, comes from
    // position 16.
    for (size_t position = 0, kept = 0; kept < umid.payload.size(); ++position) {
        const uint8_t byte = reader.ReadBits(8);
        if (kIsPackByte[position % kIsPackByte.size()]) umid.payload[kept++] = byte;
    }
    umid.present = true;
}

}  // namespace trovix::SPL_H264
