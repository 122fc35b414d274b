// avc_vdec and hevc_vdec through their entry points, against ffmpeg's decoding of the same streams.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/modules_video/nal_stream.h"

namespace trovix::test {
namespace {

// One test stream as a row of data: its elementary stream, the transport stream of the same
// pictures, and the codec case that names the module to load. The codec pointer also supplies the
// hevc flag, which decides how NAL headers and leading pictures are read.
struct StreamCase {
    const char* stream;
    const char* transport;
    const NalCodecCase* codec;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its stream name
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StreamCase& stream) { return out << stream.stream; }

const StreamCase kOpenGop = {"avc_open_gop.264", "avc_open_gop.ts", &kAvcModule};
const StreamCase kHevcOpenGop = {"hevc_open_gop.265", "hevc_open_gop.ts", &kHevcModule};
const StreamCase kNoB = {"avc_no_b.264", "avc_no_b.ts", &kAvcModule};

// Each entry covers a different path through the decoders. NalDecoding runs all of them; the other
// tests take the few that matter to them.
const StreamCase kStreams[] = {
    kOpenGop,                                                        // Recovery points, B pyramids.
    {"avc_long_gop.264", "avc_long_gop.ts", &kAvcModule},            // A GOP of 250 pictures.
    {"avc_1080p.264", "avc_1080p.ts", &kAvcModule},                  // Coded with 1088 rows.
    {"avc_crop_left_top.264", "avc_crop_left_top.ts", &kAvcModule},  // Cropped at the left and top.
    {"avc_mbaff.264", "avc_mbaff.ts", &kAvcModule},                  // MBAFF.
    {"avc_422_10bit.264", "avc_422_10bit.ts", &kAvcModule},          // 10-bit 4:2:2, converted.
    kNoB,                                                            // Order counted by frame_num.
    kHevcOpenGop,                                                    // CRA and RASL pictures.
    {"hevc_radl.265", "hevc_radl.ts", &kHevcModule},                 // IDR and RADL pictures.
    {"hevc_350x286.265", "hevc_350x286.ts", &kHevcModule},           // A conformance window.
    {"hevc_main10.265", "hevc_main10.ts", &kHevcModule},             // 10-bit 4:2:0, converted.
};

// Loads a stream at its first use and keeps it for the whole test program, since several tests
// share the same ones. The file name alone is the key, so two cases with one name get the same
// loaded stream.
const NalStream& stream_of(const StreamCase& stream) {
    static std::map<std::string, NalStream> loaded;
    auto found = loaded.find(stream.stream);
    if (found == loaded.end()) {
        found =
            loaded
                .emplace(stream.stream, load_nal_stream(stream.stream, stream.transport, stream.codec->hevc))
                .first;
    }
    // Nodes of a std::map don't move when others are added, so a caller may hold this reference
    // while it loads a second stream, as NalSizeChange does. It doesn't refer to the StreamCase,
    // which may be a temporary.
    return found->second;
}

// Types 8 and 9 are the two RASL types, which may refer to pictures before their random access
// point. RADL pictures, 6 and 7, don't, and so count as decodable.
bool is_rasl(uint8_t hevc_type) { return hevc_type == 8 || hevc_type == 9; }
bool is_irap(uint8_t hevc_type) { return hevc_type >= 16 && hevc_type <= 23; }

/// Whether the picture of a packet can be decoded after a restart at `start`. Nothing before the first random
/// access point can; after one, what is not shown before it (H.264) and is not one of its RASL pictures
/// (HEVC).
bool decodable_after(const NalStream& stream, bool hevc, size_t start, size_t packet) {
    // With no key packet from `start` on, point ends at packets.size(). The next line then returns
    // false for each packet of the stream, which also keeps packets[point] from being read out of
    // range.
    size_t point = start;
    while (point < stream.packets.size() && !stream.packets[point].key) ++point;
    if (packet < point) return false;
    if (!hevc) return stream.packets[packet].pts >= stream.packets[point].pts;
    if (!is_rasl(stream.packets[packet].first_slice_type)) return true;
    // A RASL picture belongs to the last IRAP picture before it in coded order. If that one comes
    // after `point`, its references were decoded too. With CRA pictures at 0 and 10 and a RASL
    // picture at 11, a start at 0 finds the CRA at 10 and gives true; a start at 10 looks at
    // nothing between and gives false.
    for (size_t between = point + 1; between < packet; ++between) {
        if (is_irap(stream.packets[between].first_slice_type)) return true;
    }
    return false;
}

// The parameters are a stream and the seed that feed_stream cuts its chunks by, so the same
// pictures are expected however the bytes are divided.
class NalDecoding : public testing::TestWithParam<std::tuple<StreamCase, uint32_t>> {};

TEST_P(NalDecoding, GivesFfmpegsPicturesInDisplayOrderEachWithItsTimeAndMark) {
    const auto& [source, chunk_seed] = GetParam();
    const NalStream& stream = stream_of(source);
    const NalModule module(*source.codec);
    const Decoder decoder = module.create();
    const auto pictures = feed_stream(decoder, stream, {.chunk_seed = chunk_seed});
    // This has to be fatal: the loop below indexes stream.reference by output position, and one
    // lost or extra picture would shift every later comparison.
    ASSERT_EQ(pictures.size(), stream.packets.size()) << "one picture for each coded picture, none lost";
    for (size_t shown = 0; shown < pictures.size(); ++shown) {
        const NalPicture& picture = pictures[shown];
        // The packet is found from the time that came out with the picture. It is empty when the
        // time matches no packet, so it must be checked before it is dereferenced.
        ASSERT_TRUE(picture.packet) << "picture " << shown << " came with a time that was never sent";
        EXPECT_EQ(stream.display_index(*picture.packet), shown) << "picture " << shown << " is out of order";
        // Time and mark travel separately: the time led to the packet, and the mark must then be
        // the one sent with that same packet.
        EXPECT_EQ(picture.out.time.first_value, decode_only_mark(*picture.packet)) << "picture " << shown;
        ASSERT_TRUE(picture.out.valid()) << "picture " << shown;
        EXPECT_EQ(picture.out.status & VIDEO_STATUS_ERRORS, 0u) << "picture " << shown;
        ASSERT_EQ(picture.out.picture.width, stream.width);
        ASSERT_EQ(picture.out.picture.height, stream.height);
        // Compared as a bool, so a failure names the picture and doesn't try to print whole
        // planes.
        ASSERT_TRUE(picture.out.picture == stream.reference[shown]) << "picture " << shown;
    }
}

// Eleven streams with two seeds each make 22 tests.
INSTANTIATE_TEST_SUITE_P(Streams, NalDecoding,
                         testing::Combine(testing::ValuesIn(kStreams), testing::Values(0u, 7u)));

/// A chunk's time belongs to the first picture that begins in it; the second gets none, but the chunk's mark.
TEST(NalTimes, OfAChunkSentAgainBeforeEachPushGoToItsFirstPictureAlone) {
    for (const StreamCase& source : {kOpenGop, kHevcOpenGop}) {
        SCOPED_TRACE(source.stream);
        const NalStream& stream = stream_of(source);
        const NalModule module(*source.codec);
        const Decoder decoder = module.create();
        // Two coded pictures share a chunk here, so only those with an even packet index can own a
        // time.
        const auto pictures = feed_stream(decoder, stream, {.chunk_seed = 13, .paired_chunks = true});
        ASSERT_EQ(pictures.size(), stream.packets.size());
        std::vector<size_t> timed(stream.packets.size());
        size_t untimed = 0;
        for (size_t shown = 0; shown < pictures.size(); ++shown) {
            const NalPicture& picture = pictures[shown];
            // The picture is checked by its place in the output, because half of them have no time
            // to find their packet by.
            EXPECT_TRUE(picture.out.valid() && picture.out.picture == stream.reference[shown])
                << "picture " << shown;
            if (picture.out.time.time == TROVIX_NO_TIME) {
                ++untimed;
                continue;
            }
            ASSERT_TRUE(picture.packet) << "picture " << shown;
            EXPECT_EQ(*picture.packet % 2, 0u) << "picture " << shown << " has the time of another";
            EXPECT_EQ(stream.display_index(*picture.packet), shown);
            ++timed[*picture.packet];
        }
        // Integer division also fits an odd count: of five packets, 0, 2 and 4 have times, and 1
        // and 3 make the two untimed ones, 5 / 2.
        EXPECT_EQ(untimed, stream.packets.size() / 2);
        // Exactly one for each even packet: a time that is lost gives 0, and one that is handed
        // out twice gives 2.
        for (size_t packet = 0; packet < timed.size(); packet += 2) EXPECT_EQ(timed[packet], 1u) << packet;
    }
}

/// As the decoder of a secondary instance is set.
TEST(NalSingleThread, GivesTheSamePictures) {
    for (const StreamCase& source : {kOpenGop, kHevcOpenGop}) {
        SCOPED_TRACE(source.stream);
        const NalStream& stream = stream_of(source);
        const NalModule module(*source.codec);
        const Decoder decoder = module.create();
        ASSERT_EQ(decoder.command(VIDEO_SET_SINGLE_THREAD), 0u);
        const auto pictures = feed_stream(decoder, stream, {.chunk_seed = 17});
        ASSERT_EQ(pictures.size(), stream.reference.size());
        for (size_t shown = 0; shown < pictures.size(); ++shown) {
            ASSERT_TRUE(pictures[shown].out.valid() && pictures[shown].out.picture == stream.reference[shown])
                << "picture " << shown;
        }
    }
}

class NalRestarts : public testing::TestWithParam<StreamCase> {};

// Restarts one decoder at many places in the stream and compares its verdict on each picture with
// decodable_after, which works it out from the packets alone. A picture that can't be decoded must
// still come out, in its place and with its time, but marked.
TEST_P(NalRestarts, GiveTheRightPicturesAndMarkTheOthersNotDecodable) {
    const StreamCase& source = GetParam();
    const NalStream& stream = stream_of(source);
    const NalModule module(*source.codec);
    const Decoder decoder = module.create();
    size_t restarts = 0, not_decodable = 0;
    for (size_t start = 0; start < stream.packets.size(); ++start) {
        // At every random access point, and two pictures after each, where none is.
        const bool after_point = start >= 2 && stream.packets[start - 2].key && !stream.packets[start].key;
        // A start two pictures after a key packet, as at 2 when 0 is key, feeds pictures that have
        // no random access point yet. They stay undecodable until the next key packet. The test
        // for start >= 2 keeps the unsigned index from wrapping below zero.
        if (!stream.packets[start].key && !after_point) continue;
        // Adds one for a key packet and nothing for the starts after one, so the count is of
        // random access points only.
        restarts += stream.packets[start].key;
        SCOPED_TRACE("restart at coded picture " + std::to_string(start));
        // The same decoder each time: a restart resets it without making it anew.
        const auto pictures =
            feed_stream(decoder, stream, {.first_packet = start, .chunk_seed = uint32_t(start + 1)});
        // Undecodable pictures count too: the output has one picture for each packet fed, whatever
        // its state.
        ASSERT_EQ(pictures.size(), stream.packets.size() - start);
        size_t last_shown = 0;
        for (size_t out = 0; out < pictures.size(); ++out) {
            const NalPicture& picture = pictures[out];
            ASSERT_TRUE(picture.packet) << "picture " << out;
            const size_t shown = stream.display_index(*picture.packet);
            // Strictly rising, so no picture comes twice. The indexes needn't be consecutive,
            // because pictures coded before `start` aren't fed and can leave gaps in display
            // order.
            EXPECT_TRUE(out == 0 || shown > last_shown) << "picture " << out << " is out of order";
            last_shown = shown;
            const bool decodable = decodable_after(stream, source.codec->hevc, start, *picture.packet);
            ASSERT_EQ(picture.out.valid(), decodable) << "the picture of coded picture " << *picture.packet;
            if (!decodable) {
                ++not_decodable;
                EXPECT_NE(picture.out.status & VIDEO_STATUS_ERRORS, 0u);
                continue;
            }
            ASSERT_TRUE(picture.out.picture == stream.reference[shown]) << "picture " << shown;
        }
    }
    // At least two, so that one restart or more lies inside the stream and not just at its
    // beginning.
    EXPECT_GE(restarts, 2u);
    // This compares pointers, not text. It works because the parameters are copies of these
    // constants and carry the same pointers. The check keeps the test from passing without having
    // met an undecodable picture.
    if (source.stream == kOpenGop.stream || source.stream == kHevcOpenGop.stream) {
        EXPECT_GT(not_decodable, 0u) << "the open GOPs have leading pictures";
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, NalRestarts,
                         testing::Values(kOpenGop, kNoB,
                                         StreamCase{"avc_long_gop.264", "avc_long_gop.ts", &kAvcModule},
                                         kHevcOpenGop,
                                         StreamCase{"hevc_radl.265", "hevc_radl.ts", &kHevcModule}));

// A seek that will not show the first pictures it feeds lets the decoder leave those undecoded that no
// picture refers to; every other picture is what it would be without the hint.
TEST(NalPassOver, LeavesOnlyTheUnreferencedPicturesOfTheHintUndecoded) {
    // The hint covers the first ten packets from the restart in coded order: after a start at 30,
    // packets 30 to 39.
    constexpr uint32_t kPassOver = 10;
    const NalStream& stream = stream_of(kOpenGop);
    const NalModule module(kAvcModule);
    const Decoder decoder = module.create();
    size_t passed_over = 0;
    for (size_t start = 0; start < stream.packets.size(); ++start) {
        if (!stream.packets[start].key) continue;
        SCOPED_TRACE("restart at coded picture " + std::to_string(start));
        const auto plain = feed_stream(decoder, stream, {.first_packet = start});
        // The same restart with the hint. The plain run before it is the measure, so pictures that
        // a restart can't decode anyway are expected to be invalid in both.
        const auto hinted = feed_stream(decoder, stream, {.first_packet = start, .pass_over = kPassOver});
        ASSERT_EQ(hinted.size(), plain.size());
        for (size_t out = 0; out < hinted.size(); ++out) {
            const NalPicture& picture = hinted[out];
            ASSERT_TRUE(picture.packet && picture.packet == plain[out].packet) << "picture " << out;
            const size_t packet = *picture.packet;
            // All three must hold: within the hint, nal_ref_idc 0, meaning no other picture refers
            // to it, and decodable without the hint. A reference picture within the hint must
            // still be decoded, or the pictures built on it would differ.
            if (packet < start + kPassOver && stream.packets[packet].first_slice_ref_idc == 0 &&
                plain[out].out.valid()) {
                // A picture passed over still takes its place in the output and counts as valid,
                // with its time; it just has no pixels to copy.
                EXPECT_TRUE(picture.out.valid() && !picture.out.copied) << "coded picture " << packet;
                ++passed_over;
                continue;
            }
            ASSERT_EQ(picture.out.valid(), plain[out].out.valid()) << "coded picture " << packet;
            EXPECT_TRUE(picture.out.picture == plain[out].out.picture) << "coded picture " << packet;
        }
    }
    EXPECT_GT(passed_over, 0u) << "the B pyramids have pictures that nothing refers to";
}

/// The stream without its parameter sets, and those parameter sets alone.
std::pair<Bytes, Bytes> without_parameter_sets(const Bytes& stream, bool hevc) {
    // Finds all three-byte start codes, then sends each unit to one of two outputs by the type in
    // its header. Bytes before the first start code are dropped.
    Bytes pictures, sets;
    std::vector<size_t> starts;
    // The bound leaves room for the header byte after the start code, so reading at starts[unit] +
    // 3 stays in range.
    for (size_t at = 0; at + 3 < stream.size(); ++at) {
        if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) starts.push_back(at);
    }
    // The end of the stream closes the last unit, so every unit runs from one entry to the next.
    // An empty stream leaves this entry alone and gives two empty results.
    starts.push_back(stream.size());
    for (size_t unit = 0; unit + 1 < starts.size(); ++unit) {
        const uint8_t header = stream[starts[unit] + 3];
        // H.264 has the type in the low five bits: 0x67 gives 7, an SPS, and 0x65 gives 5, a slice
        // of an IDR picture. HEVC has it in the six bits above the lowest: 0x42 gives 33, an SPS.
        const uint8_t type = hevc ? header >> 1 & 0x3F : header & 0x1F;
        const bool is_set = hevc ? type >= 32 && type <= 34 : type == 7 || type == 8;
        Bytes& to = is_set ? sets : pictures;
        // Two zeros go before each three-byte start code, which makes it a longer one. Byte
        // streams allow extra zeros there, so the unit itself is unchanged.
        to.insert(to.end(), {0, 0});
        to.insert(to.end(), stream.begin() + static_cast<ptrdiff_t>(starts[unit]),
                  stream.begin() + static_cast<ptrdiff_t>(starts[unit + 1]));
    }
    return {pictures, sets};
}

class NalParameterSets : public testing::TestWithParam<StreamCase> {};

TEST_P(NalParameterSets, GivenAloneBeforeTheStreamOutliveARestart) {
    const StreamCase& source = GetParam();
    const NalStream& stream = stream_of(source);
    // The coded pictures without their parameter sets, which come alone.
    NalStream bare = stream;
    // Only the bytes and the packets' places in them are rebuilt; times, sizes of the picture and
    // reference pictures stay those of the full stream.
    bare.bytes.clear();
    Bytes sets;
    for (CodedPacket& packet : bare.packets) {
        // The old offset, into stream.bytes, must be read before the lines below replace it with
        // the offset into bare.bytes.
        const auto begin = stream.bytes.begin() + static_cast<ptrdiff_t>(packet.offset);
        const auto [pictures, packet_sets] = without_parameter_sets(
            Bytes(begin, begin + static_cast<ptrdiff_t>(packet.size)), source.codec->hevc);
        packet.offset = bare.bytes.size();
        packet.size = pictures.size();
        bare.bytes.insert(bare.bytes.end(), pictures.begin(), pictures.end());
        sets.insert(sets.end(), packet_sets.begin(), packet_sets.end());
    }
    // Without any sets taken out, the rest of the test would pass and prove nothing.
    ASSERT_FALSE(sets.empty());
    const NalModule module(*source.codec);
    const Decoder decoder = module.create();
    // The same command is sent before and after the parameter sets, so its change from failure to
    // 0 shows that they were taken in.
    EXPECT_NE(decoder.command(DECODER_INIT_FRAME_PARSER), 0u) << "no sequence yet";
    ASSERT_EQ(decoder.command(VIDEO_PARSE_SEQUENCE), 0u);
    ASSERT_EQ(decoder.copy(sets.data(), sets.size()), sets.size());
    EXPECT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);

    // The bare stream has no parameter sets, so valid pictures can only come from those given
    // before feed_stream restarted the decoder.
    const auto out = feed_stream(decoder, bare, {.chunk_seed = 3});
    ASSERT_EQ(out.size(), stream.reference.size());
    for (size_t shown = 0; shown < out.size(); ++shown) {
        ASSERT_TRUE(out[shown].out.valid()) << "picture " << shown;
        ASSERT_TRUE(out[shown].out.picture == stream.reference[shown]) << "picture " << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, NalParameterSets, testing::Values(kOpenGop, kHevcOpenGop));

/// One stream after another, the second of another size: it starts at an IDR picture with a new SPS.
TEST(NalSizeChange, ShowsThePicturesOfEachSequenceInTheirOwnSize) {
    const NalStream& first = stream_of(kOpenGop);
    const NalStream& second = stream_of({"avc_crop_left_top.264", "avc_crop_left_top.ts", &kAvcModule});
    ASSERT_NE(first.width, second.width);
    NalStream both = first;
    // Moves the second stream's times past the first's by one second at 90 kHz. Otherwise the same
    // time could stand for a picture of each stream.
    const int64_t later = first.packets.back().pts + 90000;
    // The packet is taken by value, because the loaded stream is shared with other tests and must
    // not change.
    for (CodedPacket packet : second.packets) {
        packet.offset += first.bytes.size();
        packet.pts += later;
        both.packets.push_back(packet);
    }
    both.bytes.insert(both.bytes.end(), second.bytes.begin(), second.bytes.end());
    both.reference.insert(both.reference.end(), second.reference.begin(), second.reference.end());

    const NalModule module(kAvcModule);
    const Decoder decoder = module.create();
    const auto pictures = feed_stream(decoder, both, {.chunk_seed = 9});
    ASSERT_EQ(pictures.size(), both.reference.size());
    for (size_t shown = 0; shown < pictures.size(); ++shown) {
        ASSERT_TRUE(pictures[shown].out.valid()) << "picture " << shown;
        ASSERT_TRUE(pictures[shown].out.picture == both.reference[shown]) << "picture " << shown;
        // The mark belongs to exactly two pictures: the first of all and the first of the second
        // stream. Later random access points of the same sequence must not raise it again.
        const bool starts_sequence = shown == 0 || shown == first.reference.size();
        EXPECT_EQ((pictures[shown].out.status & VIDEO_STATUS_NEW_SEQUENCE) != 0, starts_sequence)
            << "picture " << shown;
    }
}

/// As the reader of whole GOPs uses it: each picture is written into the output frame as it comes out.
TEST(NalOutputFrame, HoldsEachPictureAsItComesOut) {
    for (const StreamCase& source : {kOpenGop, kHevcOpenGop}) {
        SCOPED_TRACE(source.stream);
        const NalStream& stream = stream_of(source);
        const NalModule module(*source.codec);
        const Decoder decoder = module.create();
        ASSERT_EQ(decoder.command(DECODER_RESET), 0u);
        Planes420 output;
        output.allocate(stream.width, stream.height);
        size_t shown = 0;
        // Each status() call that reports output has put one more picture into the same frame, so
        // it must be compared before the next call overwrites it.
        const auto take_pictures = [&] {
            while (decoder.status() & DECODER_OUTPUT_READY) {
                ASSERT_LT(shown, stream.reference.size());
                EXPECT_TRUE(output == stream.reference[shown]) << "picture " << shown;
                ++shown;
            }
        };
        for (size_t at = 0; at < stream.bytes.size();) {
            frame_desc frame = output.describe();
            ASSERT_EQ(decoder.command(DECODER_SET_OUTPUT, 0, &frame, sizeof frame), 0u);
            // The decoder may take fewer bytes than offered, so the position moves by what it
            // returns. Small pieces of up to 1000 bytes make pictures come out between pushes.
            at += decoder.copy(stream.bytes.data() + at, std::min<size_t>(stream.bytes.size() - at, 1000));
            take_pictures();
        }
        // The decoder holds back pictures to reorder them; the last ones come out only after the
        // end of input is announced.
        decoder.end_input();
        take_pictures();
        EXPECT_EQ(shown, stream.reference.size());
    }
}

TEST(NalRecords, DescribeEachPictureAsTheLibraryReadsIt) {
    struct Case {
        StreamCase source;
        uint32_t first_coding_type;  ///< Of the first picture shown, an I picture.
        bool interlaced;
    };
    const Case cases[] = {
        {kOpenGop, VIDEO_PICTURE_I, false},
        {{"avc_mbaff.264", "avc_mbaff.ts", &kAvcModule}, VIDEO_PICTURE_I, true},
        {kHevcOpenGop, HEVC_PICTURE_I, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source.stream);
        const NalStream& stream = stream_of(test.source);
        const NalModule module(*test.source.codec);
        const Decoder decoder = module.create();
        ASSERT_EQ(decoder.command(DECODER_RESET), 0u);
        size_t at = 0;
        uint32_t status = 0;
        // Stops at the first picture that comes out. The status is kept in a variable and tested
        // below, since another status() call could move on to the next picture.
        while (at < stream.bytes.size() && !(status & DECODER_OUTPUT_READY)) {
            at += decoder.copy(stream.bytes.data() + at, stream.bytes.size() - at);
            status = decoder.status();
        }
        ASSERT_NE(status & VIDEO_STATUS_PICTURE_VALID, 0u);
        EXPECT_NE(status & VIDEO_STATUS_NEW_SEQUENCE, 0u) << "the first picture brings the sequence";
        const auto record = decoder.record<video_picture_record>(VIDEO_GET_PICTURE);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->picture_coding_type, test.first_coding_type);
        EXPECT_EQ(record->progressive_frame, test.interlaced ? 0u : 1u);
        EXPECT_EQ(record->field_sequence, test.interlaced ? 1u : 0u);
        const auto format = decoder.record<video_format_record>(VIDEO_GET_FORMAT);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->width, stream.width);
        EXPECT_EQ(format->height, stream.height);
        EXPECT_EQ(format->chroma_format, 1u);
        EXPECT_EQ(format->bit_depth, 8u);
        // The command exists for MPEG-2 streams; here it must give no record instead of an empty
        // one.
        EXPECT_FALSE(decoder.record<video_gop_record>(VIDEO_GET_GOP)) << "neither standard has GOP headers";
        video_user_data user_data{};
        ASSERT_EQ(decoder.command(VIDEO_GET_USER_DATA, 0, &user_data, sizeof user_data), 0u);
        EXPECT_GT(user_data.size, 0u) << "the encoders' SEI messages";
        // The remaining commands concern H.264 alone, and the HEVC module must answer that it
        // doesn't serve them.
        if (test.source.codec->hevc) {
            EXPECT_EQ(decoder.command(VIDEO_GET_AVC_MESSAGES), BUFSTREAM_NOT_SERVED);
            continue;
        }
        const auto sps = decoder.record<avc_sps_record>(VIDEO_GET_AVC_SPS);
        ASSERT_TRUE(sps);
        EXPECT_EQ(sps->format.width, stream.width);
        avc_field_pair_record field_pair{};
        ASSERT_EQ(decoder.command(VIDEO_GET_AVC_FIELD_PAIR, 0, &field_pair, sizeof field_pair), 0u);
        EXPECT_EQ(field_pair.second_field_type, uint32_t{VIDEO_PICTURE_I});
        EXPECT_EQ(decoder.command(VIDEO_SELECT_AVC_MESSAGES), 0u);
        avc_message_list list{};
        ASSERT_EQ(decoder.command(VIDEO_GET_AVC_MESSAGES, 0, &list, sizeof list), 0u);
        ASSERT_EQ(list.count, 1u);
        EXPECT_EQ(list.messages[0].type, uint32_t{AVC_MESSAGE_ACCESS_UNIT});
        // The record is an untyped pointer whose struct follows from the message type checked
        // above. The stream opens with an IDR picture.
        EXPECT_EQ(static_cast<const avc_access_unit_record*>(list.messages[0].record)->is_idr, 1u);
    }
}

TEST(NalDamagedInput, EndsCleanlyWithAtMostOnePictureForEachCodedPicture) {
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const StreamCase& source : {kOpenGop, kHevcOpenGop}) {
        SCOPED_TRACE(source.stream);
        const NalStream& stream = stream_of(source);
        Bytes noise(256 << 10);
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
        Bytes damaged = stream.bytes;
        // The value is between 1 and 255, never 0, so each chosen byte really changes.
        for (size_t at = 40; at < damaged.size(); at += 97)
            damaged[at] ^= static_cast<uint8_t>(1 + random() % 255);
        Bytes start_codes_only;
        for (int i = 0; i < 20000; ++i)
            start_codes_only.insert(start_codes_only.end(), {0, 0, 1, uint8_t(random())});
        const Bytes cut(stream.bytes.begin(),
                        stream.bytes.begin() + static_cast<ptrdiff_t>(stream.bytes.size() / 3));
        const Bytes inputs[] = {noise, damaged, start_codes_only, cut};
        // One decoder takes all four inputs in turn, so each also has to start from whatever state
        // the one before left behind.
        const NalModule module(*source.codec);
        const Decoder decoder = module.create();
        for (const Bytes& input : inputs) {
            NalStream bad;
            bad.bytes = input;
            bad.packets.push_back({.offset = 0, .size = input.size(), .pts = 0});
            const auto pictures = feed_stream(decoder, bad, {.chunk_seed = 5});
            // The smallest unit is a start code and one header byte, four bytes, so an input can't
            // begin more pictures than a quarter of its size. The 80000 bytes of bare start codes
            // allow 20000.
            EXPECT_LE(pictures.size(), stream.packets.size() + input.size() / 4);
        }
    }
}

/// The pictures that the core writes in FourCCs other than I420 are ffmpeg's conversions of them.
TEST(NalPixelFormats, MatchFfmpegsConversion) {
    struct Case {
        uint32_t fourcc;
        const char* ffmpeg_format;
        uint32_t bytes_per_pixel;
    };
    const Case cases[] = {{FOURCC_YUY2, "yuyv422", 2},
                          {FOURCC_UYVY, "uyvy422", 2},
                          {FOURCC_BGRA, "bgra", 4},
                          {FOURCC_BGR3, "bgr24", 3}};
    const NalStream& stream = stream_of(kOpenGop);
    constexpr size_t kPictures = 3;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.ffmpeg_format);
        // The output is compared byte for byte, so the scaler flags ask for exact, repeatable
        // arithmetic, and passthrough keeps ffmpeg from repeating or dropping frames. The 3 in the
        // command must match kPictures.
        const Bytes expected = output_of(
            "ffmpeg -nostdin -v fatal -i '" + stream.path +
            "' -sws_flags bicubic+accurate_rnd+bitexact -fps_mode passthrough -frames:v 3 -f rawvideo "
            "-pix_fmt " +
            test.ffmpeg_format + " -");
        // ffmpeg's raw video has no padding between rows, so the stride is the bare row: 320
        // pixels of bgr24 would take 960 bytes.
        const size_t row = size_t{stream.width} * test.bytes_per_pixel;
        ASSERT_EQ(expected.size(), kPictures * row * stream.height);
        const NalModule module(kAvcModule);
        const Decoder decoder = module.create();
        size_t at = 0, picture = 0;
        while (picture < kPictures && at < stream.bytes.size()) {
            at += decoder.copy(stream.bytes.data() + at, stream.bytes.size() - at);
            // Each status() call may bring the next picture, so the current one is copied out
            // within the loop body. The count is tested first, which avoids asking for a fourth.
            while (picture < kPictures && (decoder.status() & VIDEO_STATUS_PICTURE_VALID)) {
                Bytes out(row * stream.height);
                frame_desc frame{.width = stream.width, .height = stream.height, .fourcc = test.fourcc};
                frame.planes[0] = out.data();
                frame.strides[0] = static_cast<int32_t>(row);
                ASSERT_EQ(decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame), 0u);
                EXPECT_TRUE(std::equal(out.begin(), out.end(),
                                       expected.begin() + static_cast<ptrdiff_t>(picture * out.size())))
                    << "picture " << picture;
                ++picture;
            }
        }
        EXPECT_EQ(picture, kPictures);
    }
}

TEST(NalVersions, AreThoseTheLibraryAccepts) {
    for (const auto& [codec, version] : {std::pair{&kAvcModule, "11.5"}, std::pair{&kHevcModule, "12.2"}}) {
        const NalModule module(*codec);
        // Two steps lead to the version: the module's entry point returns functions by their
        // number, and the query function then writes its answer into the caller's buffer. Each
        // pointer is checked before it is called.
        const auto getter = reinterpret_cast<api_ext_getter_fn>(module.module().entry(codec->version_entry));
        ASSERT_TRUE(getter);
        const auto query = reinterpret_cast<api_query_fn>(getter(API_EXT_QUERY));
        ASSERT_TRUE(query);
        char answer[API_ANSWER_BYTES] = {};
        ASSERT_EQ(query(API_QUERY_VERSION, answer), 0);
        EXPECT_STREQ(answer, version);
    }
}

}  // namespace
}  // namespace trovix::test
