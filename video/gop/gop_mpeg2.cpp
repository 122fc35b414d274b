// The MPEG-1/2 GOP reader: one group, from its I picture up to the next I picture, sequence header or GOP
// header, copied from the video reader with its pictures' headers (ISO/IEC 13818-2, 6.2.3 and 6.2.3.1).
#include <algorithm>

#include "platform/io/bytes.h"
#include "video/gop/gop_reader.h"
#include "video/gop/gop_writer.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// These codes close a picture's data. Others, such as slices, user data or a sequence end code, do
// not stop the copy and stay in the picture's bytes.
bool ends_picture(uint32_t code) {
    return code == kPictureStartWord || code == kGopStartWord || code == kSequenceHeaderWord;
}

/// The two fields of a picture header that the reader needs, at a picture start code that is not read yet.
struct PictureWord {
    uint32_t temporal_reference = 0;
    uint8_t type = 0;
};

PictureWord peek_picture_word(stream_reader& reader) {
    const ByteSpan bytes = reader.peek(6);
    if (bytes.size() < 6) return {};
    // The temporal reference takes ten bits, the type the three after them. Bytes 0x01 0x50 after
    // the start code give 1 << 2 | 1 = 5 and type 2.
    return {.temporal_reference = uint32_t{bytes[4]} << 2 | bytes[5] >> 6,
            .type = static_cast<uint8_t>(bytes[5] >> 3 & 7)};
}

/// Where the reader stands, for an entry.
struct PicturePlace {
    int64_t time = kNoTime;
    int64_t position = 0;
    int64_t packet_position = -1;
};

PicturePlace note_place(const mpegInInfo& info, stream_reader& reader) {
    PicturePlace place;
    place.packet_position = reader.packet_position();
    // In a multiplexed stream the position is that of the packet, so several pictures can share
    // one; otherwise it is the byte position.
    place.position = has_packets(info) ? reader.packet_position() : reader.byte_position();
    return place;
}

/// The picture's time is the reader's when it was not given to an earlier picture.
void take_picture_time(const mpegInInfo& info, stream_reader& reader, PicturePlace& place) {
    // Without packets the time stays kNoTime.
    if (has_packets(info)) place.time = reader.take_time();
}

class Mpeg2GopReader {
public:
    Mpeg2GopReader(mpegInInfo& info, gop_record& record)
        : info_(info),
          record_(record),
          reader_(video_reader_of(info)),
          out_(info, record),
          pending_(gop_of(info).pending) {}

    Status read() {
        PictureWord word;
        PicturePlace place;
        if (pending_.word != 0) {
            place = {.time = pending_.time,
                     .position = pending_.position,
                     .packet_position = pending_.packet_position};
            pending_.word = 0;
            word = peek_after_start_code();
        } else {
            const Status found = find_first_i_picture(word, place);
            if (found != kOk) return found;
            reader_.skip_bytes(4);
        }
        record_.start_position = place.position;
        // Both ways in have the start code consumed but not stored. read_pictures relies on it
        // being the last four bytes of the data.
        if (!out_.append_word(kPictureStartWord)) return kFailed;
        return read_pictures(word, place);
    }

private:
    /// After the picture start code of the pending picture was read: its header's first 16 bits.
    PictureWord peek_after_start_code() {
        const ByteSpan bytes = reader_.peek(2);
        if (bytes.size() < 2) return {};
        return {.temporal_reference = uint32_t{bytes[0]} << 2 | bytes[1] >> 6,
                .type = static_cast<uint8_t>(bytes[1] >> 3 & 7)};
    }

    /// Copies the headers in front of each picture, and skips pictures up to the first I picture, which is
    /// left unread at its start code.
    Status find_first_i_picture(PictureWord& word, PicturePlace& place) {
        const Host& host = host_of(info_);
        for (;;) {
            uint32_t code = 0;
            for (;;) {
                code = reader_.next_start_code();
                if (!reader_.good() || code == kSequenceHeaderWord || code == kSequenceEndWord ||
                    code == kGopStartWord || code == kPictureStartWord) {
                    break;
                }
                reader_.skip_bytes(4);
            }
            if (reader_.error) return host.fail("Unable to find initial picture header");
            if (reader_.end_of_stream || code == kSequenceEndWord) return kEnd;
            // Noted before the headers are copied, so a group that has them starts at its first
            // header and not at its picture start code.
            place = note_place(info_, reader_);
            while (code != kPictureStartWord) {
                if (code == kSequenceHeaderWord) record_.has_sequence_header = 1;
                if (!out_.copy_start_code(reader_)) return kFailed;
                if (code == kGopStartWord) {
                    record_.has_gop_header = 1;
                    // Peeked, not read: the copy below still has to take these four bytes into the
                    // record.
                    const ByteSpan bytes = reader_.peek(4);
                    if (bytes.size() == 4) gop_time_code(info_, record_, big_endian<4>(bytes));
                }
                code = out_.copy_until(reader_, [](uint32_t c) { return c == kPictureStartWord; });
                if (out_.failed()) return kFailed;
                if (reader_.error) return host.fail("Unable to find initial picture header");
                if (reader_.end_of_stream) return kEnd;
            }
            take_picture_time(info_, reader_, place);
            word = peek_picture_word(reader_);
            if (word.type == PICTURE_I) return kOk;
            reader_.skip_bytes(4);
        }
    }

    /// MPEG-2: the picture coding extension, copied with the fields the entry takes.
    Status read_coding_extension(gop_frame_entry& entry) {
        const Host& host = host_of(info_);
        const uint32_t code = out_.copy_until(reader_, [](uint32_t c) { return c == kExtensionStartWord; });
        if (out_.failed()) return kFailed;
        if (code != kExtensionStartWord || !reader_.good())
            return host.fail("Unable to find extention start code");
        uint8_t bytes[9] = {};
        if (reader_.read_bytes(bytes) != sizeof bytes)
            return host.fail("Unable to find extention start code");
        if (!out_.append(bytes)) return kFailed;
        // The nine bytes are the start code, this word and one more byte. A word ending in 0xF382
        // gives structure 3, top field first 1 and repeat first field 1.
        const uint32_t word = big_endian<4>(ByteSpan(bytes).subspan(4, 4));
        entry.picture_structure = word >> 8 & 3;
        entry.top_field_first = word >> 7 & 1;
        entry.repeat_first_field = word >> 1 & 1;
        entry.progressive_frame = bytes[8] >> 7 & 1;
        return kOk;
    }

    /// The second field of a field picture belongs to the same entry.
    Status read_second_field() {
        const Host& host = host_of(info_);
        const uint32_t before = record_.data_length;
        const uint32_t code = out_.copy_until(reader_, [](uint32_t c) { return c == kPictureStartWord; });
        if (out_.failed()) return kFailed;
        // Reaching the end of the stream is a failure here only if nothing was copied; the start
        // code may have been found in the last bytes.
        if (reader_.error || code != kPictureStartWord ||
            (reader_.end_of_stream && record_.data_length == before)) {
            return host.fail("Unable to get next field of picture");
        }
        reader_.skip_bytes(4);
        return out_.append_word(kPictureStartWord) ? kOk : kFailed;
    }

    /// The entry of a temporal reference: a run that starts again follows the one before.
    Status place_entry(uint32_t temporal_reference, int32_t& index) {
        const Host& host = host_of(info_);
        index = shift_ + int32_t(temporal_reference);
        if (index >= kMaxGopEntries) return host.fail("Unsupported temp ref %d", index);
        smallest_ = std::min(smallest_, index);
        // A nonzero picture type marks a taken entry. With entries 0 to 5 filled and no shift so
        // far, a new temporal reference 0 finds entry 0 taken, the shift becomes 6 and the picture
        // goes to entry 6.
        if (record_.entries[size_t(index)].picture_type != 0) {
            shift_ = record_.last_entry + 1;
            index += shift_;
            if (index >= kMaxGopEntries) return host.fail("Unsupported temp ref %d", index);
        }
        return kOk;
    }

    Status read_pictures(PictureWord word, PicturePlace place) {
        for (;;) {
            // The entry begins at its picture start code. Headers copied earlier lie before this
            // offset and belong to no entry.
            const uint32_t start = record_.data_length - 4;
            // MPEG-1 has no coding extension, so these values stand: a whole frame, top field
            // first, progressive.
            gop_frame_entry fields{.picture_structure = 3, .top_field_first = 1, .progressive_frame = 1};
            if (info_.mpeg2_video && read_coding_extension(fields) != kOk) return kFailed;
            if ((fields.picture_structure == 1 || fields.picture_structure == 2) &&
                read_second_field() != kOk) {
                return kFailed;
            }
            int32_t index = 0;
            if (place_entry(word.temporal_reference, index) != kOk) return kFailed;
            add_entry(index, fields, word, place, start);

            // The rest of the picture, up to the start code that decides what comes next.
            const uint32_t code = out_.copy_until(reader_, ends_picture);
            if (out_.failed()) return kFailed;
            out_.trim_trailing_zeros();
            gop_frame_entry& entry = record_.entries[size_t(index)];
            // Measured after the trim, so zero bytes before the next start code are not counted.
            entry.data_size = record_.data_length - entry.data_offset;
            // A sequence or GOP header is left unread, and the next group's search begins with it.
            if (!reader_.good() || code != kPictureStartWord) break;

            place = note_place(info_, reader_);
            take_picture_time(info_, reader_, place);
            // Must come before the skip, since the peek counts the start code in its six bytes.
            word = peek_picture_word(reader_);
            reader_.skip_bytes(4);
            if (word.type == PICTURE_I) {
                // The start code is consumed but belongs to the next group, so it is kept here
                // with its place instead of being appended.
                pending_.word = kPictureStartWord;
                pending_.time = place.time;
                pending_.position = place.position;
                pending_.packet_position = place.packet_position;
                break;
            }
            if (!out_.append_word(kPictureStartWord)) return kFailed;
        }
        // Only now is the lowest index of the group known.
        renumber_without_gop_header();
        return kOk;
    }

    // `index` is the display position, while decode_order counts pictures as they arrive. With
    // references 0, 3, 1 the count ends at 3 but last_entry is 3 as well, since position 2 stays
    // empty.
    void add_entry(int32_t index, const gop_frame_entry& fields, PictureWord word, const PicturePlace& place,
                   uint32_t start) {
        gop_frame_entry& entry = record_.entries[size_t(index)];
        entry = fields;
        entry.time = place.time;
        entry.time_valid = place.time >= 0 ? 1 : 0;
        entry.data_offset = start;
        entry.position = place.position;
        entry.packet_position = place.packet_position;
        // Any other type, even an unknown one, is stored as B, so the entry still counts as taken.
        entry.picture_type =
            word.type == PICTURE_I || word.type == PICTURE_P ? word.type : uint8_t{PICTURE_B};
        entry.temporal_reference = word.temporal_reference;
        entry.decode_order = record_.entry_count++;
        if (entry.repeat_first_field &&
            (record_.first_repeat_entry < 0 || record_.first_repeat_entry > index)) {
            record_.first_repeat_entry = index;
        }
        record_.last_entry = std::max(record_.last_entry, index);
        // Has to run in decode order, because `previous_anchor_` is carried from one picture to
        // the next.
        link_to_anchor(record_, entry, index, previous_anchor_);
    }

    /// A group without a GOP header whose temporal references do not start at 0.
    void renumber_without_gop_header() {
        const int32_t lowest = smallest_;
        if (record_.has_gop_header || lowest <= 0 || lowest >= kMaxGopEntries) return;
        if (record_.entries[size_t(record_.i_entry)].temporal_reference == 0) return;
        for (int32_t i = lowest; i <= record_.last_entry; ++i) {
            gop_frame_entry entry = record_.entries[size_t(i)];
            // References are entry indexes too and move by the same amount; a negative one means
            // no reference and stays.
            if (entry.reference_entry >= 0) entry.reference_entry -= lowest;
            record_.entries[size_t(i - lowest)] = entry;
            record_.entries[size_t(i)] = gop_frame_entry{};
        }
        record_.i_entry -= lowest;
        record_.last_anchor_entry -= lowest;
        record_.last_entry -= lowest;
    }

    mpegInInfo& info_;
    gop_record& record_;
    stream_reader& reader_;
    GopWriter out_;
    PendingPicture& pending_;
    int32_t shift_ = 0;
    // Starts above every valid index, so the first picture placed sets it.
    int32_t smallest_ = kMaxGopEntries + 1;
    int32_t previous_anchor_ = 0;
};

}  // namespace

Status read_gop_mpeg2(mpegInInfo& info, gop_record& record) { return Mpeg2GopReader(info, record).read(); }

}  // namespace trovix
