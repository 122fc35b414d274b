// How the MPEG video decoders cut their input into coded frames, for the syntax that no encoder at hand
// produces: field pictures, sequence end codes, user data.
#include "modules/video_core/mpeg_video_splitter.h"

#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"

namespace trovix::test {
namespace {

using vdec::Bytes;
using vdec::CodedUnit;
using vdec::MpegVideoSplitter;

Bytes start_code(uint8_t code) { return {0, 0, 1, code}; }

Bytes sequence_header() {
    // The fields make 64 bits, so with the start code the header has 12 bytes and needs no
    // alignment. The bit rate counts in units of 400 bit/s: 15000 is 6 Mbit/s. The last two bits
    // say that no quantiser matrices follow.
    return BitWriter()
        .append(start_code(0xB3))
        .bits(12, 720)
        .bits(12, 576)
        .bits(4, 2)
        .bits(4, 3)
        .bits(18, 15000)
        .flag(true)
        .bits(10, 112)
        .flag(false)
        .bits(2, 0)
        .bytes();
}

Bytes sequence_extension(bool progressive) {
    // 48 bits, 10 bytes with the start code. The first four bits name the kind of extension: 1
    // here, 8 for the picture coding extension in picture().
    return BitWriter()
        .append(start_code(0xB5))
        .bits(4, 1)
        .bits(8, 0x48)
        .flag(progressive)
        .bits(2, 1)
        .bits(4, 0)
        .bits(12, 0)
        .flag(true)
        .bits(8, 0)
        .flag(false)
        .bits(7, 0)
        .bytes();
}

Bytes gop_header(bool closed) {
    // The 25 bits are a drop flag, 5 of hours, 6 of minutes, the marker, 6 of seconds and 6 of
    // pictures, so bit 13 is one minute and bit 6 one second. With both flags that makes 27 bits,
    // aligned to 4 bytes: 8 in all.
    return BitWriter()
        .append(start_code(0xB8))
        .bits(25, 1 << 13 | 1 << 12 | 1 << 6)  // 00:01:01:00 and the marker bit
        .flag(closed)
        .flag(false)
        .align()
        .bytes();
}

// 10 bytes in all. The repeated byte tells in a test which header the data came from.
Bytes user_data(uint8_t byte) { return joined({start_code(0xB2), Bytes(6, byte)}); }

/// A picture header, its coding extension, its user data and one slice.
Bytes picture(uint32_t temporal_reference, uint32_t type, uint32_t structure, const Bytes& user = {}) {
    BitWriter header;
    header.append(start_code(0x00)).bits(10, temporal_reference).bits(3, type).bits(16, 0xFFFF);
    // Only P and B pictures have the forward vector fields, and only B pictures the backward ones,
    // so the length of the header depends on the type. Structure 1 is a top field, 2 a bottom
    // field and 3 a frame.
    if (type >= 2) header.flag(false).bits(3, 7);
    if (type == 3) header.flag(false).bits(3, 7);
    header.flag(false).align();
    const Bytes coding = BitWriter()
                             .append(start_code(0xB5))
                             .bits(4, 8)
                             .bits(16, 0xFFFF)
                             .bits(2, 0)
                             .bits(2, structure)
                             .flag(structure == 3)  // top_field_first
                             .bits(6, 0)
                             .flag(false)           // chroma_420_type
                             .flag(structure == 3)  // progressive_frame
                             .flag(false)           // composite_display_flag
                             .align()
                             .bytes();
    // The slice is filler that cannot be decoded. The splitter needs only its start code, and 0x55
    // cannot form another one by accident.
    return joined({header.bytes(), coding, user, start_code(0x01), Bytes(40, 0x55)});
}

std::vector<CodedUnit> split(const Bytes& stream, size_t piece, bool finish = true) {
    // The whole input is pushed before the first unit is taken, so the units have to queue up
    // inside the splitter.
    MpegVideoSplitter splitter;
    for (size_t at = 0; at < stream.size(); at += piece) {
        splitter.push(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    }
    // Closes the frame or the headers still open at the end. Without it, only what the input
    // itself has ended comes out.
    if (finish) splitter.finish();
    std::vector<CodedUnit> units;
    while (auto unit = splitter.next()) units.push_back(std::move(*unit));
    return units;
}

/// What every way of cutting the input gives.
std::vector<CodedUnit> split_every_way(const Bytes& stream) {
    auto whole = split(stream, stream.size());
    // A start code has four bytes, so pieces of 1 and 3 break every one of them across pushes; 7
    // and 64 put the breaks at changing places.
    for (const size_t piece : {1, 3, 7, 64}) {
        const auto pieces = split(stream, piece);
        EXPECT_EQ(pieces.size(), whole.size()) << "pieces of " << piece;
        // The smaller count is the limit, so that a wrong number of units is reported above and
        // does not lead to a read past the end.
        for (size_t unit = 0; unit < std::min(pieces.size(), whole.size()); ++unit) {
            EXPECT_EQ(pieces[unit].bytes, whole[unit].bytes) << "pieces of " << piece << ", unit " << unit;
        }
    }
    return whole;
}

TEST(MpegVideoSplitter, PairsFieldsOfOppositeParity) {
    const Bytes head = joined({sequence_header(), sequence_extension(false), gop_header(true)});
    const Bytes first_pair = joined({picture(0, 1, 1), picture(0, 2, 2)});  // I top field, P bottom field
    // The bottom field comes first here: a pair needs opposite parity, not a certain order.
    const Bytes second_pair = joined({picture(1, 3, 2), picture(1, 3, 1)});
    const Bytes lone_top = picture(2, 2, 1);
    const Bytes another_top = picture(3, 2, 1);  // Of the same parity: a frame of its own.
    const Bytes frame = picture(4, 2, 3);
    const Bytes stream = joined({head, first_pair, second_pair, lone_top, another_top, frame});

    const auto units = split_every_way(stream);
    // Seven pictures make five units: two pairs, two single top fields and a frame.
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0].bytes, joined({head, first_pair}));
    EXPECT_EQ(units[1].bytes, second_pair);
    EXPECT_EQ(units[2].bytes, lone_top);
    EXPECT_EQ(units[3].bytes, another_top);
    EXPECT_EQ(units[4].bytes, frame);

    // The record is the first field's.
    EXPECT_EQ(units[0].picture.picture_coding_type, 1u);
    EXPECT_EQ(units[0].picture.picture_structure, 1u);
    EXPECT_EQ(units[1].picture.picture_structure, 2u);
    EXPECT_EQ(units[1].picture.temporal_reference, 1u);
    EXPECT_EQ(units[4].picture.picture_structure, 3u);
    EXPECT_EQ(units[4].picture.top_field_first, 1u);
    EXPECT_EQ(units[4].picture.progressive_frame, 1u);
    // The offset is that of the first picture header in the whole input, not of the unit, which
    // begins with the headers before it. The second pair has no headers, so there the two are the
    // same place.
    EXPECT_EQ(units[0].picture_offset, head.size());
    EXPECT_EQ(units[1].picture_offset, head.size() + first_pair.size());
}

TEST(MpegVideoSplitter, KeepsTheSequenceHeadersAndTheGop) {
    const Bytes sequence = joined({sequence_header(), sequence_extension(true), user_data(0x11)});
    const Bytes garbage(33, 0x42);
    const Bytes stream = joined({garbage, sequence, gop_header(false), user_data(0x22), picture(0, 1, 3),
                                 picture(1, 2, 3, user_data(0x33))});
    const auto units = split_every_way(stream);
    ASSERT_EQ(units.size(), 2u);

    ASSERT_TRUE(units[0].sequence);
    // The user data between the extension and the GOP header is kept as part of the sequence
    // headers.
    EXPECT_EQ(units[0].sequence->bytes, sequence);
    EXPECT_EQ(units[0].sequence->sequence.horizontal_size, 720u);
    EXPECT_EQ(units[0].sequence->sequence.vertical_size, 576u);
    EXPECT_EQ(units[0].sequence->sequence.frame_rate_code, 3u);
    EXPECT_EQ(units[0].sequence->extension.progressive_sequence, 1u);
    EXPECT_EQ(units[0].sequence->extension.profile_and_level_indication, 0x48u);
    ASSERT_TRUE(units[0].gop);
    EXPECT_EQ(units[0].gop->closed_gop, 0u);
    EXPECT_EQ(units[0].gop->hours, 0u);
    EXPECT_EQ(units[0].gop->minutes, 1u);  // The time code's bits 12 and 6: one minute, one second.
    EXPECT_EQ(units[0].gop->seconds, 1u);
    EXPECT_EQ(units[0].bytes.front(), 0u) << "the bytes before the first start code belong to no unit";
    EXPECT_EQ(units[0].bytes, joined({sequence, gop_header(false), user_data(0x22), picture(0, 1, 3)}));
    // Counted from the start of the input, with the bytes that belong to no unit: 33 + 32 + 8 + 10
    // = 83. The 10 is the user data behind the GOP header.
    EXPECT_EQ(units[0].picture_offset, garbage.size() + sequence.size() + gop_header(false).size() + 10);

    // User data of the sequence and of the GOP go to the next picture, joined in the order of the
    // stream.
    EXPECT_EQ(units[0].user_data, joined({user_data(0x11), user_data(0x22)}));
    EXPECT_EQ(units[1].user_data, user_data(0x33));
    // The headers come only with the unit they were sent in; later pictures do not repeat them.
    EXPECT_FALSE(units[1].sequence);
    EXPECT_FALSE(units[1].gop);
}

TEST(MpegVideoSplitter, ASequenceEndCodeEndsTheFrameAtOnce) {
    const Bytes stream = joined({sequence_header(), picture(0, 1, 3), start_code(0xB7)});
    // The input is not finished here, so only the end code can have completed the frame. It is
    // also the last part of the unit's bytes.
    auto units = split(stream, 5, false);
    ASSERT_EQ(units.size(), 1u) << "no further start code is needed";
    EXPECT_EQ(units[0].bytes, stream);

    units = split(joined({sequence_header(), picture(0, 1, 3)}), 5, false);
    EXPECT_TRUE(units.empty()) << "without one, the frame may go on";
}

// Headers ended by a sequence end code, and bytes that belong to no unit after it.
TEST(MpegVideoSplitter, ASequenceEndCodeAfterHeadersAloneEndsThem) {
    const Bytes headers = joined({sequence_header(), sequence_extension(true), start_code(0xB7)});
    const Bytes next = joined({gop_header(true), picture(0, 1, 3), start_code(0xB7)});
    // The filler is far longer than any unit of the test and has to vanish between the two:
    // neither takes a byte of it.
    const auto units = split_every_way(joined({headers, Bytes(5000, 0x42), next}));
    ASSERT_EQ(units.size(), 2u);
    EXPECT_FALSE(units[0].has_picture);
    EXPECT_EQ(units[0].bytes, headers);
    EXPECT_EQ(units[1].bytes, next);
    EXPECT_FALSE(units[1].sequence);
}

TEST(MpegVideoSplitter, HeadersAloneMakeAUnitWithoutAPicture) {
    // Finishing has to deliver headers that no picture followed, or they would be lost.
    const auto units = split(joined({sequence_header(), sequence_extension(false)}), 4);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_FALSE(units[0].has_picture);
    ASSERT_TRUE(units[0].sequence);
    EXPECT_EQ(units[0].sequence->extension.progressive_sequence, 0u);
}

TEST(MpegVideoSplitter, ResetForgetsTheInput) {
    MpegVideoSplitter splitter;
    // At the reset the first picture is already complete, ended by the header of the second, which
    // is still open. Both have to go.
    const Bytes first = joined({sequence_header(), picture(0, 1, 3), picture(1, 2, 3)});
    splitter.push(first);
    splitter.reset();
    const Bytes second = joined({gop_header(true), picture(5, 1, 3), start_code(0xB7)});
    splitter.push(second);
    const auto unit = splitter.next();
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->bytes, second);
    // The count of bytes starts again at 0 with the reset: the offset is the 8 bytes of the GOP
    // header, without the length of the first input.
    EXPECT_EQ(unit->picture_offset, gop_header(true).size());
    // The one unit taken is all there is, so nothing from before the reset is still queued behind
    // it.
    EXPECT_FALSE(splitter.has_unit());
}

}  // namespace
}  // namespace trovix::test
