// The AVC GOP reader: one group, from an access unit with an I picture up to the next, copied unit by unit
// from the video reader (ITU-T H.264, Annex B) and described by the importer's own H.264 header parser.
// Every picture's bytes are its whole access unit, so that the pictures of a group, joined, are the stream.
#include <algorithm>
#include <cstring>
#include <vector>

#include "parsers/base/start_code.h"
#include "video/gop/gop_reader.h"
#include "video/gop/gop_writer.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kNoOffset = UINT32_MAX;

/// A picture of the group in decode order, before it is placed by display position.
struct CodedPicture {
    AvcPicture picture;
    bool first_field_only = false;
    uint32_t data_offset = 0;
    int64_t time = kNoTime;
    int64_t position = 0;
    int64_t packet_position = -1;
};

/// The fields of an entry that the parser gives its picture.
void take_picture_fields(gop_frame_entry& entry, const AvcPicture& picture) {
    entry.picture_type = picture.picture_type == PICTURE_I || picture.picture_type == PICTURE_P
                             ? uint8_t(picture.picture_type)
                             : uint8_t{PICTURE_B};
    entry.picture_structure = uint8_t(picture.picture_structure ? picture.picture_structure : 3);
    entry.top_field_first = uint8_t(picture.top_field_first);
    entry.repeat_first_field = uint8_t(picture.repeat_first_field);
    entry.progressive_frame = uint8_t(picture.progressive_frame);
    entry.idr = picture.idr ? 1 : 0;
}

/// Copies the parameter sets of the picture search into the group parser, which starts afresh.
void restart_parser(mpegInInfo& info, AvcHeaderState& parser) {
    const AvcHeaderState& search = video_of(info).avc;
    reset_h264_parser(parser, true);
    parser.sps = search.sps;
    parser.pps = search.pps;
    parser.delimiters_present = search.delimiters_present;
}

class AvcGopReader {
public:
    AvcGopReader(mpegInInfo& info, gop_record& record)
        : info_(info),
          record_(record),
          reader_(video_reader_of(info)),
          out_(info, record),
          gop_(gop_of(info)),
          pending_(gop_.pending),
          parser_(gop_.avc_parser) {}

    Status read() {
        if (pending_.word == 0 && pending_.nal_length == 0) restart_parser(info_, parser_);
        if (pending_.nal_length > 0 && take_pending() != kOk) return kFailed;
        for (;;) {
            reader_.align_bits();
            // What lies before the first start code is not of any unit.
            const uint32_t code = record_.data_length == 0 && !started_
                                      ? reader_.next_start_code(kStartCodeMask, kStartCodePrefix)
                                      : reader_.next_start_code(kStartCodeMask, kStartCodePrefix, sink_);
            if (out_.failed()) return kFailed;
            if (reader_.error) return fail_read();
            if (code == 0 || !reader_.good()) break;
            const Status unit = read_unit();
            if (unit == kFailed) return kFailed;
            if (unit == kEnd) return place_pictures();  // The next group's I picture is pending.
        }
        if (!started_) return reader_.error ? fail_read() : kEnd;
        return place_pictures();
    }

private:
    Status fail_read() {
        if (!started_) return host_of(info_).fail("Unable to find initial H264 picture header");
        return kFailed;
    }

    /// The access unit that ended the last group begins this one.
    Status take_pending() {
        if (!out_.append(ByteSpan(pending_.nal_bytes.data(), pending_.nal_length))) return kFailed;
        pending_.nal_length = 0;
        pending_.word = 0;
        started_ = true;
        record_.start_position = pending_.position;
        add_picture(CodedPicture{.picture = pending_.avc_picture,
                                 .first_field_only = pending_.avc_first_field,
                                 .data_offset = 0,
                                 .time = pending_.time,
                                 .position = pending_.position,
                                 .packet_position = pending_.packet_position});
        note_parameter_sets(0);
        return kOk;
    }

    void add_picture(const CodedPicture& picture) {
        if (count_ < kMaxGopEntries) coded_.push_back(picture);
        ++count_;
    }

    /// The parameter sets among the bytes from `from` on: the group keeps where its first ones lie.
    void note_parameter_sets(uint32_t from) {
        const ByteSpan data(record_.data, record_.data_length);
        for (size_t at = SPL::find_start_code(data, from); at + 3 < data.size();) {
            const size_t next = SPL::find_start_code(data, at + 3);
            const uint8_t type = data[at + 3] & 0x1F;
            const size_t begin = at > 0 && data[at - 1] == 0 ? at - 1 : at;
            size_t end = std::min(next, data.size());
            while (end > at + 3 && data[end - 1] == 0) --end;
            note_parameter_set(type, uint32_t(begin), uint32_t(end - begin));
            at = next;
        }
    }

    void note_parameter_set(uint8_t type, uint32_t offset, uint32_t size) {
        if (type == 7 && !record_.has_sequence_header) {
            record_.has_sequence_header = 1;
            record_.sps_offset = offset;
            record_.sps_size = size;
        } else if (type == 8 && !record_.has_pps) {
            record_.has_pps = 1;
            record_.pps_offset = offset;
            record_.pps_size = size;
        }
    }

    /// Drops the bytes before `from`: those of pictures before the group's first I picture.
    void drop_before(uint32_t from) {
        const uint32_t kept = record_.data_length - from;
        if (from > 0 && kept > 0) std::memmove(record_.data, record_.data + from, kept);
        record_.data_length = kept;
        record_.has_sequence_header = 0;
        record_.has_pps = 0;
    }

    /// The unit at the reader's start code, copied whole. kEnd when it begins the next group.
    Status read_unit() {
        uint32_t unit_start = record_.data_length;
        // The zero of a four-byte start code was copied in front of it.
        if (unit_start > 0 && record_.data[unit_start - 1] == 0) --unit_start;
        if (unit_opens_ == kNoOffset) {
            unit_opens_ = unit_start;
            place_ = CodedPicture{};
            place_.position = has_packets(info_) ? reader_.packet_position() : reader_.byte_position();
            place_.packet_position = reader_.packet_position();
            if (has_packets(info_)) place_.time = reader_.take_time();
        }
        // The first unit of the data keeps the four-byte start code of an access unit's first unit.
        static constexpr uint8_t kZero[1] = {0};
        if (record_.data_length == 0 && !out_.append(kZero)) return kFailed;
        if (!out_.copy_start_code(reader_)) return kFailed;
        reader_.next_start_code(kStartCodeMask, kStartCodePrefix, sink_);
        if (out_.failed()) return kFailed;
        if (reader_.error) return fail_read();
        const ByteSpan unit(record_.data + unit_start, record_.data_length - unit_start);
        const size_t start_code_length = SPL::annex_b_start_code_length(unit);
        AvcPicture picture;
        const AvcUnit kind = parse_avc_nal_in_memory(info_, parser_, unit, start_code_length, picture);
        switch (kind) {
            case AvcUnit::sequence:
            case AvcUnit::picture_set:
                if (started_) {
                    uint32_t size = uint32_t(unit.size());
                    while (size > start_code_length + 1 && unit[size - 1] == 0) --size;
                    note_parameter_set(kind == AvcUnit::sequence ? 7 : 8, unit_start, size);
                }
                return kOk;
            case AvcUnit::slice: unit_opens_ = kNoOffset; return kOk;
            case AvcUnit::first_field: {
                AvcPicture first;
                first.picture_type = parser_.first_field ? parser_.first_field->picture_type : 0;
                return begin_picture(first, true);
            }
            case AvcUnit::picture:
                if (count_ > 0 && current().first_field_only) {
                    // The second field completes the picture under way.
                    current().picture = picture;
                    current().first_field_only = false;
                    unit_opens_ = kNoOffset;
                    return kOk;
                }
                return begin_picture(picture, false);
            default: return kOk;
        }
    }

    CodedPicture& current() { return coded_[size_t(std::min(count_, kMaxGopEntries) - 1)]; }

    Status begin_picture(const AvcPicture& picture, bool first_field_only) {
        const uint32_t opens = unit_opens_;
        unit_opens_ = kNoOffset;
        CodedPicture coded = place_;
        coded.picture = picture;
        coded.first_field_only = first_field_only;
        if (!started_) {
            if (picture.picture_type != PICTURE_I) {
                // Pictures before the first I picture are not part of any group.
                record_.data_length = 0;
                record_.has_sequence_header = 0;
                record_.has_pps = 0;
                return kOk;
            }
            drop_before(opens);
            note_parameter_sets(0);
            started_ = true;
            record_.start_position = coded.position;
            coded.data_offset = 0;
            add_picture(coded);
            return kOk;
        }
        if (picture.picture_type == PICTURE_I) return keep_for_next_group(coded, opens);
        coded.data_offset = opens;
        add_picture(coded);
        return kOk;
    }

    /// The access unit of the next group's I picture, read so far, waits for the next read.
    Status keep_for_next_group(const CodedPicture& coded, uint32_t opens) {
        const uint32_t length = record_.data_length - opens;
        if (!pending_.nal_bytes.grow(host_of(info_), length)) {
            return host_of(info_).fail("Unable to allocate memory for a partial frame buffer");
        }
        std::copy_n(record_.data + opens, length, pending_.nal_bytes.data());
        pending_.nal_length = length;
        pending_.word =
            record_.data[opens + SPL::annex_b_start_code_length(ByteSpan(record_.data + opens, length))] |
            0x100;
        pending_.time = coded.time;
        pending_.position = coded.position;
        pending_.packet_position = coded.packet_position;
        pending_.avc_picture = coded.picture;
        pending_.avc_first_field = coded.first_field_only;
        record_.data_length = opens;
        return kEnd;
    }

    /// The pictures, read in decode order, by display position.
    Status place_pictures() {
        const Host& host = host_of(info_);
        if (count_ > kMaxGopEntries) return host.fail("Unsupported temp ref %d", count_);
        int32_t lowest = INT32_MAX;
        for (int32_t i = 0; i < count_; ++i)
            lowest = std::min(lowest, coded_[size_t(i)].picture.temporal_reference);
        int32_t shift = 0;
        int32_t previous_anchor = 0;
        for (int32_t i = 0; i < count_; ++i) {
            const CodedPicture& coded = coded_[size_t(i)];
            int32_t index = coded.picture.temporal_reference - lowest + shift;
            if (index >= kMaxGopEntries) return host.fail("Unsupported temp ref %d", index);
            if (record_.entries[size_t(index)].picture_type != 0) {
                // The order count started again within the group: its pictures follow the ones before.
                shift = record_.last_entry + 1;
                index += shift;
                if (index >= kMaxGopEntries) return host.fail("Unsupported temp ref %d", index);
            }
            gop_frame_entry& entry = record_.entries[size_t(index)];
            const AvcPicture& picture = coded.picture;
            entry = gop_frame_entry{};
            take_picture_fields(entry, picture);
            // The entry's index stands for its temporal reference, as the frame paths look entries up by it.
            entry.temporal_reference = uint32_t(index);
            entry.time = coded.time;
            entry.time_valid = coded.time >= 0 ? 1 : 0;
            entry.position = coded.position;
            entry.packet_position = coded.packet_position;
            entry.data_offset = coded.data_offset;
            const uint32_t end = i + 1 < count_ ? coded_[size_t(i) + 1].data_offset : record_.data_length;
            entry.data_size = end - coded.data_offset;
            entry.decode_order = record_.entry_count++;
            if (entry.repeat_first_field &&
                (record_.first_repeat_entry < 0 || record_.first_repeat_entry > index)) {
                record_.first_repeat_entry = index;
            }
            record_.last_entry = std::max(record_.last_entry, index);
            link_to_anchor(record_, entry, index, previous_anchor);
        }
        return kOk;
    }

    mpegInInfo& info_;
    gop_record& record_;
    stream_reader& reader_;
    GopWriter out_;
    GopReader& gop_;
    PendingPicture& pending_;
    AvcHeaderState& parser_;
    const stream_reader::Sink sink_ = [this](ByteSpan bytes) { out_.append(bytes); };
    bool started_ = false;
    uint32_t unit_opens_ = kNoOffset;  ///< Where the access unit under way began; kNoOffset none.
    CodedPicture place_;               ///< Where that access unit lies in the file, and its time.
    std::vector<CodedPicture> coded_;
    int32_t count_ = 0;
};

/// The picture that one external frame holds, walked unit by unit; false when no slice begins a picture.
bool describe_external_frame(const mpegInInfo& info, AvcHeaderState& parser, ByteSpan frame,
                             AvcPicture& picture) {
    bool first_field = false;
    for (size_t at = SPL::find_start_code(frame); at + 3 < frame.size();) {
        const size_t next = std::min(SPL::find_start_code(frame, at + 3), frame.size());
        const size_t begin = at > 0 && frame[at - 1] == 0 ? at - 1 : at;
        const ByteSpan unit = frame.subspan(begin, next - begin);
        AvcPicture described;
        switch (parse_avc_nal_in_memory(info, parser, unit, at - begin + 3, described)) {
            case AvcUnit::picture: picture = described; return true;
            case AvcUnit::first_field:
                if (!first_field && parser.first_field) {
                    picture = AvcPicture{.picture_type = parser.first_field->picture_type,
                                         .idr = parser.first_field->idr,
                                         .picture_structure = parser.first_field->bottom ? 2u : 1u,
                                         .top_field_first = parser.first_field->bottom ? 0u : 1u,
                                         .progressive_frame = 0,
                                         .field_pic = true};
                }
                first_field = true;
                break;
            default: break;
        }
        at = next;
    }
    return first_field;
}

}  // namespace

Status parse_avc_external_frames(mpegInInfo& info, gop_record& record) {
    AvcHeaderState& parser = gop_of(info).avc_parser;
    restart_parser(info, parser);
    // The frames are parsed in the order they are decoded: the picture order count follows that order.
    std::array<int16_t, kMaxGopEntries> by_decode{};
    by_decode.fill(-1);
    for (int32_t i = 0; i <= record.last_entry && i < kMaxGopEntries; ++i) {
        const gop_frame_entry& entry = record.entries[size_t(i)];
        if (entry.picture_type != 0 && entry.decode_order >= 0 && entry.decode_order < kMaxGopEntries)
            by_decode[size_t(entry.decode_order)] = int16_t(i);
    }
    int32_t previous_anchor = 0;
    for (const int16_t index : by_decode) {
        if (index < 0) continue;
        gop_frame_entry& entry = record.entries[size_t(index)];
        if (uint64_t{entry.data_offset} + entry.data_size > record.data_length) continue;
        AvcPicture picture;
        if (describe_external_frame(info, parser, ByteSpan(record.data + entry.data_offset, entry.data_size),
                                    picture)) {
            take_picture_fields(entry, picture);
        }
        entry.repeat_first_field = 0;
        entry.temporal_reference = uint32_t(index);
        entry.time = kNoTime;
        link_to_anchor(record, entry, index, previous_anchor);
    }
    return kOk;
}

Status read_gop_avc(mpegInInfo& info, gop_record& record, int64_t) {
    return AvcGopReader(info, record).read();
}

}  // namespace trovix
