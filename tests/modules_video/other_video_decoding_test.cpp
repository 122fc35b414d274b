// qv_mp4v_vdec, qv_prores_vdec, qv_j2k_vdec and qv_vc3_vdec through their entry points, against ffmpeg's
// decoding of the same streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/modules_video/other_decoders.h"

namespace trovix::test {
namespace {

// One row of the table that the parameterised tests run over. The two file names differ where the
// module takes bare frames but ffmpeg is given a container with the same pictures. The size serves
// twice: as the size of the reference pictures and as the value expected in the format record.
struct StreamCase {
    const char* name;
    const char* module;
    const char* entry;
    const char* stream;     ///< What the decoder is fed.
    const char* reference;  ///< What ffmpeg decodes for the reference pictures.
    uint32_t width, height;
    uint32_t fourcc;
    uint32_t chroma_format;  ///< Of the format record.
    bool primed;             ///< Its sequence-level headers are given first, as the library gives them.
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& out, const StreamCase& stream) { return out << stream.name; }

// The chroma format is that of the coded stream, not of the output: ProRes 422 written as I420
// still expects 2. Some strings also steer the restart test, which picks its search by the module
// name and looks for the word "fields" in the row's name, so renaming a row can change what is
// tested.
const StreamCase kStreams[] = {
    {"MPEG-4 ASP with B-VOPs", "mp4v_vdec", "open_mpeg4in_Video_stream_ex", "decode_asp.m4v",
     "decode_asp.m4v", 352, 288, FOURCC_I420, 1, true},
    {"H.263", "mp4v_vdec", "open_mpeg4in_Video_stream_ex", "decode_h263.h263", "decode_h263.h263", 352, 288,
     FOURCC_I420, 1, false},
    {"H.263+ of a custom size", "mp4v_vdec", "open_mpeg4in_Video_stream_ex", "decode_h263p.h263",
     "decode_h263p.h263", 320, 240, FOURCC_I420, 1, false},
    {"ProRes 422 as YUY2", "prores_vdec", "createDecoderProRes", "decode_prores_422.prores",
     "decode_prores_422.mov", 320, 240, FOURCC_YUY2, 2, false},
    {"ProRes 422 as I420", "prores_vdec", "createDecoderProRes", "decode_prores_422.prores",
     "decode_prores_422.mov", 320, 240, FOURCC_I420, 2, false},
    {"ProRes 4444 as VUYA", "prores_vdec", "createDecoderProRes", "decode_prores_4444.prores",
     "decode_prores_4444.mov", 320, 240, FOURCC_VUYA, 3, false},
    {"ProRes 4444 as I420", "prores_vdec", "createDecoderProRes", "decode_prores_4444.prores",
     "decode_prores_4444.mov", 320, 240, FOURCC_I420, 3, false},
    {"JPEG 2000", "j2k_vdec", "createDecoderJ2K", "decode_j2k.j2k", "decode_j2k.mov", 176, 144, FOURCC_I420,
     1, false},
    {"VC-3 frames as UYVY", "vc3_vdec", "createDecoderVC3", "decode_vc3_720p.dnxhd", "decode_vc3_720p.dnxhd",
     1280, 720, FOURCC_UYVY, 2, false},
    {"VC-3 fields as I420", "vc3_vdec", "createDecoderVC3", "decode_vc3_1080i.dnxhd",
     "decode_vc3_1080i.dnxhd", 1920, 1080, FOURCC_I420, 2, false},
};

/// From the first byte to the first GOV or VOP start code: the headers that the library primes with.
Bytes mpeg4_headers(const Bytes& stream) {
    // The bound allows a start code in the last four bytes. When the first GOV or VOP code is at
    // offset 30, bytes 0 to 29 are returned; when there is none, the result is empty and the
    // decoder isn't primed.
    for (size_t at = 0; at + 4 <= stream.size(); ++at) {
        if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1 &&
            (stream[at + 3] == 0xB3 || stream[at + 3] == 0xB6)) {
            return Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(at));
        }
    }
    return {};
}

// Each test gets a new fixture object, with its own loaded module, stream bytes and reference
// pictures.
class OtherVideoDecoding : public testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        stream_ = read_file(fixture(GetParam().stream));
        reference_ = ffmpeg_pictures(fixture(GetParam().reference), GetParam().fourcc, GetParam().width,
                                     GetParam().height);
        // A fatal failure here keeps the test body from running, so a missing or nearly empty
        // reference can't let the comparisons pass with nothing to compare.
        ASSERT_GT(reference_.size(), 4u);
        if (GetParam().primed) prime_ = mpeg4_headers(stream_);
    }

    // The display order isn't named, so it keeps its default of true, which matches the order of
    // ffmpeg's pictures.
    StreamDecode settings(uint32_t seed) const {
        return {.fourcc = GetParam().fourcc, .chunk_seed = seed, .prime = prime_};
    }

    Bytes stream_, prime_;
    std::vector<Picture> reference_;
    // Loaded while the fixture is constructed, before SetUp; a missing module or entry throws
    // there.
    BufstreamModule module_{GetParam().module, GetParam().entry};
};

TEST_P(OtherVideoDecoding, EveryPictureEqualsFfmpegsAfterTheFlush) {
    // Once with the stream offered whole and once in random pieces: the pictures must not depend
    // on where the input is cut. Each round has a decoder of its own, so nothing carries over from
    // the first.
    for (const uint32_t seed : {0u, 7u}) {
        const Decoder decoder = module_.create();
        const auto pictures = decode_all(decoder, stream_, settings(seed));
        // Fatal, because the loop below indexes the reference with the positions of the decoded
        // pictures.
        ASSERT_EQ(pictures.size(), reference_.size()) << "seed " << seed;
        for (size_t index = 0; index < pictures.size(); ++index) {
            ASSERT_TRUE(pictures[index].valid()) << index;
            EXPECT_EQ(pictures[index].status & VIDEO_STATUS_ERRORS, 0u) << index;
            ASSERT_TRUE(pictures[index].picture == reference_[index])
                << "picture " << index << ", seed " << seed;
        }
    }
}

TEST_P(OtherVideoDecoding, TheFormatRecordDescribesTheStream) {
    const Decoder decoder = module_.create();
    const auto pictures = decode_all(decoder, stream_, settings(0));
    ASSERT_FALSE(pictures.empty());
    EXPECT_NE(pictures[0].status & VIDEO_STATUS_NEW_SEQUENCE, 0u);
    // Frames that each carry their own header begin no new sequence while the format stays.
    const bool whole_frames = std::string(GetParam().module) != "mp4v_vdec";
    // Starts at the second picture, as the first has just been required to announce a sequence.
    // For mp4v_vdec the loop doesn't run at all.
    for (size_t index = 1; whole_frames && index < pictures.size(); ++index)
        EXPECT_EQ(pictures[index].status & VIDEO_STATUS_NEW_SEQUENCE, 0u) << index;
    // Asked only after the input has ended and every picture is out, so the record has to remain
    // available until then.
    const auto format = decoder.record<video_format_record>(VIDEO_GET_FORMAT);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->width, GetParam().width);
    EXPECT_EQ(format->height, GetParam().height);
    EXPECT_EQ(format->chroma_format, GetParam().chroma_format);
}

// After a seek the library restarts the decoder at a key picture: every picture from there is the one
// ffmpeg shows there, but those that refer to pictures before the restart, which are marked.
TEST_P(OtherVideoDecoding, ARestartDecodesTheRestAsFromTheStart) {
    const Decoder decoder = module_.create();
    // The first pass only gives the decoder a history. The second must yield the full number of
    // pictures again, so the restart below acts on a decoder that has been used and reset.
    decode_all(decoder, stream_, settings(0));
    const auto whole = decode_all(decoder, stream_, settings(0));
    ASSERT_EQ(whole.size(), reference_.size());

    // Where the second half of the stream begins with a key picture.
    size_t restart_at = 0, first_index = 0;
    {
        // Finding the restart point takes up to two extra decodes. They run on a separate decoder,
        // so the one under test keeps its state.
        const Decoder counter = module_.create();
        std::vector<size_t> keys;
        const Bytes gov = {0, 0, 1, 0xB3};
        if (std::string(GetParam().module) == "mp4v_vdec") {
            keys = find_all(stream_, gov);
            if (keys.empty()) {
                // H.263: the picture start codes of the intra pictures.
                const auto types = decode_all(counter, stream_, settings(0));
                size_t picture = 0;
                // Pairs the n-th start code with the n-th decoded picture, which works only if
                // pictures come out in coded order. The two count checks catch a chance match of
                // the pattern or a picture that is missing.
                for (size_t at = 0; at + 3 <= stream_.size(); ++at) {
                    // The H.263 picture start code is 22 bits long, so the low two bits of the
                    // third byte belong to the next field: 0x80 to 0x83 all match.
                    if (stream_[at] != 0 || stream_[at + 1] != 0 || (stream_[at + 2] & 0xFC) != 0x80)
                        continue;
                    ASSERT_LT(picture, types.size());
                    if (types[picture++].record.picture_type == VIDEO_PICTURE_I) keys.push_back(at);
                }
                ASSERT_EQ(picture, types.size());
            }
        } else if (std::string(GetParam().module) == "vc3_vdec") {
            // Every coding unit begins with its header size, 640 bytes; a frame of fields is two units.
            const auto units = find_all(stream_, Bytes{0x00, 0x00, 0x02, 0x80});
            // Restarting on the second unit of a pair would split a frame. With four units in a
            // stream of fields, the keys are units 0 and 2.
            const size_t step = std::string(GetParam().name).find("fields") != std::string::npos ? 2 : 1;
            for (size_t unit = 0; unit < units.size(); unit += step) keys.push_back(units[unit]);
        } else {
            // In these two formats every frame can be decoded by itself, so each is a key. JPEG
            // 2000 is found by its opening marker followed directly by the size marker, ProRes by
            // its frame tag.
            keys =
                find_all(stream_, std::string(GetParam().module) == "j2k_vdec" ? Bytes{0xFF, 0x4F, 0xFF, 0x51}
                                                                               : Bytes{'i', 'c', 'p', 'f'});
            // A ProRes frame starts with a four-byte size ahead of its tag, so a tag at offset 4
            // means a frame at 0. The JPEG 2000 markers already are the start.
            for (size_t& key : keys) key -= std::string(GetParam().module) == "j2k_vdec" ? 0 : 4;
        }
        // With two keys or more, the middle one is never the first, so there is always something
        // before the restart: five keys choose index 2.
        ASSERT_GE(keys.size(), 2u);
        restart_at = keys[keys.size() / 2];
        // The pictures decoded from the bytes before the restart give the reference index where
        // the rest begins.
        first_index =
            decode_all(counter, Bytes(stream_.begin(), stream_.begin() + ptrdiff_t(restart_at)), settings(0))
                .size();
    }
    // `decode_all` sends its own reset after this, so the headers have to survive both commands.
    ASSERT_EQ(decoder.command(DECODER_RESTART), 0u);
    const Bytes rest(stream_.begin() + ptrdiff_t(restart_at), stream_.end());
    StreamDecode tail = settings(3);
    tail.prime.clear();  // The sequence-level headers outlive the restart.
    auto pictures = decode_all(decoder, rest, tail);
    // Pictures that are marked invalid count too: the restart may spoil a picture but not drop
    // one.
    ASSERT_EQ(first_index + pictures.size(), reference_.size());
    // Leading pictures of an open GOV belong before the key picture in display order.
    size_t leading = 0;
    // Only an unbroken run at the front may be invalid, and each must carry an error bit. From the
    // first valid picture on, all have to be valid.
    while (leading < pictures.size() && !pictures[leading].valid()) {
        EXPECT_NE(pictures[leading].status & VIDEO_STATUS_ERRORS, 0u);
        ++leading;
    }
    EXPECT_LE(leading, 2u);
    // The skipped pictures keep their places in the count: with a first index of 12, picture 3 is
    // compared with reference 15.
    for (size_t index = leading; index < pictures.size(); ++index) {
        ASSERT_TRUE(pictures[index].valid()) << index;
        EXPECT_TRUE(pictures[index].picture == reference_[first_index + index]) << index;
    }
}

// Damaged and foreign input: the decoder neither crashes nor reports a picture that it does not have.
TEST_P(OtherVideoDecoding, DamagedInputFailsCleanly) {
    // The fixed seed makes the damage the same in every run, so a failure can be repeated.
    std::mt19937 random(5);
    Bytes garbage(1 << 18);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    Bytes flipped = stream_;
    // The mask lies between 1 and 255 and is never 0, so every chosen byte really changes. One
    // byte in each 1500 is hit, from offset 200 on.
    for (size_t at = 200; at < flipped.size(); at += 1500)
        flipped[at] ^= static_cast<uint8_t>(1 + random() % 255);
    // Two thirds of the bytes, with no regard to where a picture ends: 9000 bytes are cut to 6000.
    const Bytes cut(stream_.begin(), stream_.begin() + ptrdiff_t(stream_.size() * 2 / 3));
    // A broken stream followed at once by the whole one, to see whether the decoder finds its way
    // back at the new start.
    const Bytes doubled_cut = [&] {
        Bytes both = cut;
        both.insert(both.end(), stream_.begin(), stream_.end());
        return both;
    }();
    // The loop goes over addresses, so the checks further down can tell by pointer which input
    // they are looking at.
    for (const Bytes* input : std::initializer_list<const Bytes*>{&garbage, &flipped, &cut, &doubled_cut}) {
        const Decoder decoder = module_.create();
        const auto pictures = decode_all(decoder, *input, settings(9));
        for (const DecodedOut& picture : pictures) {
            // Even a damaged picture has to be reported as complete, and one that isn't valid must
            // say so with an error bit. A valid picture may carry error bits as well.
            EXPECT_NE(picture.status & VIDEO_STATUS_COMPLETE, 0u);
            if (!picture.valid()) {
                EXPECT_NE(picture.status & VIDEO_STATUS_ERRORS, 0u);
            }
        }
        if (input == &garbage) {
            EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(),
                                    [](const DecodedOut& p) { return p.valid(); }),
                      0);
        }
        if (input == &doubled_cut) {
            // The stream after the cut decodes whole: its last pictures are ffmpeg's.
            ASSERT_GE(pictures.size(), reference_.size());
            // Counted from the back, because the number of pictures that the cut part yields isn't
            // fixed. With ten references the last five are compared, which leaves the decoder the
            // first half to recover in.
            for (size_t back = 1; back <= reference_.size() / 2; ++back) {
                const DecodedOut& picture = pictures[pictures.size() - back];
                ASSERT_TRUE(picture.valid()) << back;
                EXPECT_TRUE(picture.picture == reference_[reference_.size() - back]) << back;
            }
        }
    }
}

// Runs every parameterised test above once for each row of the table.
INSTANTIATE_TEST_SUITE_P(Streams, OtherVideoDecoding, testing::ValuesIn(kStreams));

TEST(Mpeg4VideoDecoding, PictureTypesAreThoseOfTheStreamInBothOrders) {
    const std::string path = fixture("decode_asp.m4v");
    const Bytes stream = read_file(path);
    const BufstreamModule module("mp4v_vdec", "open_mpeg4in_Video_stream_ex");
    // The filter drops line breaks and all else but the three letters, leaving one byte for each
    // picture in display order. The size check below relies on that.
    const Bytes types =
        output_of("ffprobe -v fatal -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + path +
                  "' | tr -cd IPB");
    // Default settings: I420, the whole stream in one push, display order and no priming, so the
    // decoder has to take its headers from the stream itself.
    const auto shown = decode_all(module.create(), stream, {});
    ASSERT_EQ(shown.size(), types.size());
    // The question mark fills index 0, so I, P and B are found at 1, 2 and 3. A P picture must
    // therefore have picture type 2 and coding type 1.
    for (size_t index = 0; index < shown.size(); ++index) {
        // The record counts vop_coding_type from 0 and the picture type from 1.
        EXPECT_EQ(shown[index].record.picture_type, std::string("?IPB").find(char(types[index]))) << index;
        EXPECT_EQ(shown[index].record.picture_coding_type + 1, shown[index].record.picture_type) << index;
    }
    // In coded order each B-VOP comes after the anchor that follows it in display order.
    const auto coded = decode_all(module.create(), stream, {.display_order = false});
    ASSERT_EQ(coded.size(), shown.size());
    const auto reference = ffmpeg_pictures(path, FOURCC_I420, 352, 288);
    // Marks the reference pictures that a coded picture has been matched with; the count at the
    // end shows whether two of them fell on the same one.
    std::vector<bool> seen(reference.size());
    size_t anchor = 0, b_pictures = 0;
    for (size_t index = 0; index < coded.size(); ++index) {
        ASSERT_TRUE(coded[index].valid()) << index;
        // The position in display order is found by comparing samples, so the test relies on the
        // pictures of this stream differing from one another.
        const auto found = std::find(reference.begin(), reference.end(), coded[index].picture);
        ASSERT_NE(found, reference.end()) << "coded " << index << " is a picture that ffmpeg shows";
        const auto shown_at = static_cast<size_t>(found - reference.begin());
        seen[shown_at] = true;
        // Every picture that isn't a B-VOP becomes the new anchor. For a display order of I, B, P
        // the coded order is I, P, B: the anchor is then at 2 and the B-VOP at 1, as the check
        // demands.
        if (coded[index].record.picture_type != VIDEO_PICTURE_B) {
            anchor = shown_at;
        } else {
            ++b_pictures;
            EXPECT_LT(shown_at, anchor) << "a B-VOP is shown before the anchor coded before it";
        }
    }
    // Without a single B-VOP the order check above would never have run.
    EXPECT_GT(b_pictures, 0u);
    // Two coded pictures matched with one reference would set a single mark, and the sum would
    // fall short of the number of coded pictures.
    const size_t matched = static_cast<size_t>(std::count(seen.begin(), seen.end(), true));
    EXPECT_EQ(matched, coded.size()) << "every picture of the coded order is one that ffmpeg shows";
}

// Covers what a module must answer before it has decoded anything; no stream is read here.
TEST(OtherVideoModules, AnswerTheirVersionsAndRefuseUnknownCodes) {
    struct Case {
        const char* module;
        const char* getter;
        const char* entry;
        const char* version;
    };
    // The last column is only the beginning of the version text, so "11." accepts any minor
    // version.
    const Case cases[] = {
        {"mp4v_vdec", "mpeg4in_Video_GetAPIExt", "open_mpeg4in_Video_stream_ex", "11."},
        {"vc1_vdec", "vc1in_Video_GetAPIExt", "open_vc1in_Video_stream_ex", "11."},
        {"prores_vdec", "getApiDecoderProRes", "createDecoderProRes", "2."},
        {"vc3_vdec", "getApiDecoderVC3", "createDecoderVC3", "11."},
        {"j2k_vdec", "getApiDecoderJ2K", "createDecoderJ2K", "11."},
    };
    for (const Case& one : cases) {
        const BufstreamModule module(one.module, one.entry);
        const auto getter = reinterpret_cast<api_ext_getter_fn>(module.module().entry(one.getter));
        ASSERT_TRUE(getter) << one.module;
        // The getter hands out a function by code and answers null for 0; with the query code it
        // returns the function that is called next.
        EXPECT_EQ(getter(0), nullptr);
        const auto query = reinterpret_cast<api_query_fn>(getter(API_EXT_QUERY));
        ASSERT_TRUE(query);
        char text[API_ANSWER_BYTES] = {};
        ASSERT_EQ(query(API_QUERY_VERSION, text), 0);
        // Compares just as many characters as the expected prefix has.
        EXPECT_EQ(std::strncmp(text, one.version, std::strlen(one.version)), 0) << one.module << ": " << text;

        // A new decoder has to refuse politely: no records, no copy, and an end of input that
        // succeeds although no byte was pushed.
        const Decoder decoder = module.create();
        EXPECT_EQ(decoder.command(0x12345), BUFSTREAM_NOT_SERVED) << one.module;
        EXPECT_EQ(decoder.record<video_picture_record>(DECODER_FRAME_INFO), std::nullopt);
        EXPECT_EQ(decoder.record<video_format_record>(VIDEO_GET_FORMAT), std::nullopt);
        frame_desc frame{};
        EXPECT_NE(decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame), 0u) << "no picture yet";
        EXPECT_EQ(decoder.end_input(), 0u) << "nothing was fed";
    }
}

// The older creation entry of major version 1 takes two arguments; the module reads neither of the others.
TEST(OtherVideoModules, TheProResEntryServesBothForms) {
    const LoadedModule module("prores_vdec");
    // The entry is held as a generic function pointer first and cast to the two-argument form for
    // the call.
    const auto entry = reinterpret_cast<trovix_function>(module.entry("createDecoderProRes"));
    ASSERT_TRUE(entry);
    bufstream* stream = reinterpret_cast<create_decoder_v1_fn>(entry)(nullptr, 0);
    ASSERT_TRUE(stream);
    // Declared after the module and therefore destroyed before it, while the library's code is
    // still loaded.
    const Decoder decoder(stream);
    const Bytes frames = read_file(fixture("decode_prores_422.prores"));
    // A full decode shows that a decoder made through the older form works like any other; the
    // fixture holds ten pictures.
    EXPECT_EQ(decode_all(decoder, frames, {.fourcc = FOURCC_YUY2}).size(), 10u);
}

}  // namespace
}  // namespace trovix::test
