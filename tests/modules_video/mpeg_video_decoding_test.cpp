// qv_mp2v_vdec against ffmpeg's decoding of the same MPEG-1 and MPEG-2 streams.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/modules_video/decoder_module.h"

namespace trovix::test {
namespace {

// The size is needed to cut ffmpeg's output into pictures. closed_gops tells whether the B
// pictures at the head of a later GOP can be decoded without the GOP before it, which the restart
// test relies on.
struct StreamCase {
    const char* fixture;
    uint32_t width, height;
    bool closed_gops;
};

std::ostream& operator<<(std::ostream& out, const StreamCase& stream) { return out << stream.fixture; }

// The last two sizes are no multiples of 16: 350x286 is coded as 22x18 macroblocks, 352x288, and
// has to be cropped. 351x287 is odd as well, so its halved chroma planes have to be rounded.
const StreamCase kStreams[] = {
    {"decode_mpeg1.m1v", 352, 288, false},     {"decode_open_gop.m2v", 352, 288, false},
    {"decode_closed_gop.m2v", 352, 288, true}, {"decode_interlaced.m2v", 720, 576, false},
    {"decode_350x286.m2v", 350, 286, false},   {"decode_351x287.m2v", 351, 287, false},
};

class MpegVideoDecoding : public testing::TestWithParam<StreamCase> {
protected:
    // Not in a constructor, where fatal assertions cannot be used; one that fails here also keeps
    // the test body from running. Without the check for an empty reference, a decoder that gives
    // nothing would agree with an ffmpeg that gave nothing.
    void SetUp() override {
        path_ = fixture(GetParam().fixture);
        stream_ = read_file(path_);
        reference_ = reference_pictures(path_, GetParam().width, GetParam().height);
        ASSERT_FALSE(reference_.empty());
    }

    std::string path_;
    Bytes stream_;
    std::vector<Planes420> reference_;
    MpegVideoModule module_;
};

TEST_P(MpegVideoDecoding, DisplayOrderGivesEveryPictureAsFfmpegDoes) {
    // The pictures must not depend on the seed, so a new decoder goes through the same stream for
    // each of them.
    for (const uint32_t seed : {0u, 7u}) {
        const Decoder decoder = module_.create();
        ASSERT_TRUE(decoder.prime(stream_));
        const auto pictures = decode_stream(decoder, stream_, {.display_order = true, .chunk_seed = seed});
        // The counts come first because both lists are read with one index below.
        ASSERT_EQ(pictures.size(), reference_.size()) << "seed " << seed;
        for (size_t index = 0; index < pictures.size(); ++index) {
            ASSERT_TRUE(pictures[index].valid()) << index;
            ASSERT_TRUE(pictures[index].picture == reference_[index])
                << "picture " << index << ", seed " << seed;
        }
    }
}

TEST_P(MpegVideoDecoding, CodedOrderWritesEachPictureWhereItIsAsked) {
    const Decoder decoder = module_.create();
    const auto pictures =
        decode_stream(decoder, stream_, {.display_order = false, .chunk_seed = 3, .write_to_output = true});
    ASSERT_EQ(pictures.size(), reference_.size());
    // The pictures come in coded order, the reference in display order; this gives the place in
    // the reference for each coded picture.
    const auto indexes = display_indexes(pictures);
    std::vector<bool> seen(reference_.size());
    size_t anchor = 0;
    for (size_t coded = 0; coded < pictures.size(); ++coded) {
        const OutPicture& picture = pictures[coded];
        ASSERT_TRUE(picture.valid()) << coded;
        EXPECT_TRUE(picture.written) << "picture " << coded << " is in the output frame";
        // Guards the two lookups that follow, in reference_ and in seen.
        ASSERT_LT(indexes[coded], reference_.size());
        EXPECT_TRUE(picture.picture == reference_[indexes[coded]]) << "coded " << coded;
        seen[indexes[coded]] = true;
        // Pictures coded as I, P, B, B are shown at 0, 3, 1, 2: the P moves the anchor to 3, and
        // both B pictures have to lie below it.
        if (picture.record.picture_coding_type != VIDEO_PICTURE_B) {
            anchor = indexes[coded];
        } else {
            EXPECT_LT(indexes[coded], anchor) << "a B picture is shown before the anchor coded before it";
        }
    }
    // There are as many pictures as references, so if each reference was met, none was met twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<ptrdiff_t>(seen.size()));
}

// After a seek the library restarts the decoder at a GOP and counts pictures from there: every coded frame
// gives one picture, and those that refer to the GOP before are marked as not decodable.
TEST_P(MpegVideoDecoding, RestartAtAGopCountsEveryPicture) {
    const auto gops = start_codes(stream_, 0xB8);
    // Three GOPs give at least two restarts that have pictures before them.
    ASSERT_GE(gops.size(), 3u);
    const Decoder decoder = module_.create();
    ASSERT_TRUE(decoder.prime(stream_));
    // The input is not ended, so the decoder is left in the middle of its work when the first
    // restart comes.
    decode_stream(decoder, stream_, {.send_end = false});  // The restart must forget all of this.

    size_t first_index = 0;
    for (size_t gop = 0; gop < gops.size(); ++gop) {
        // A fresh decoder counts the pictures coded before this GOP, which is also the display
        // index its own pictures count from. For the first GOP only headers lie before it, and the
        // count is 0.
        const auto whole = decode_stream(
            module_.create(), Bytes(stream_.begin(), stream_.begin() + gops[gop]), {.display_order = true});
        first_index = whole.size();
        // From the GOP header on: without the sequence header, which the decoder keeps across restarts.
        const Bytes rest(stream_.begin() + static_cast<ptrdiff_t>(gops[gop]), stream_.end());
        // Both codes go to the same decoder, so the second one also has to clear what the run
        // after the first left behind.
        for (const uint32_t code : {DECODER_RESET, DECODER_RESTART}) {
            const uint32_t restart = decoder.command(code);
            ASSERT_EQ(restart, 0u);
            const auto pictures = decode_stream(decoder, rest, {.display_order = false, .chunk_seed = 11});
            // Holds only if the pictures that cannot be decoded are delivered too: leaving them
            // out would shift the count of everything after a seek.
            ASSERT_EQ(first_index + pictures.size(), reference_.size()) << "GOP " << gop;
            const auto indexes = display_indexes(pictures, first_index);
            for (size_t coded = 0; coded < pictures.size(); ++coded) {
                const OutPicture& picture = pictures[coded];
                const bool leading = gop > 0 && !GetParam().closed_gops && indexes[coded] < indexes[0];
                ASSERT_EQ(picture.valid(), !leading) << "GOP " << gop << ", coded " << coded;
                if (leading) {
                    EXPECT_NE(picture.status & VIDEO_STATUS_ERRORS, 0u);
                    EXPECT_EQ(picture.record.picture_coding_type, uint32_t{VIDEO_PICTURE_B});
                    continue;
                }
                EXPECT_TRUE(picture.picture == reference_[indexes[coded]])
                    << "GOP " << gop << ", coded " << coded;
            }
        }
    }
}

// A seek that will not show the first pictures it feeds lets the decoder leave their B pictures undecoded;
// every other picture is what it would be without the hint.
TEST_P(MpegVideoDecoding, PassOverLeavesOnlyTheBPicturesOfTheHintUndecoded) {
    constexpr uint32_t kPassOver = 7;
    const auto gops = start_codes(stream_, 0xB8);
    ASSERT_GE(gops.size(), 2u);
    const Decoder decoder = module_.create();
    ASSERT_TRUE(decoder.prime(stream_));
    size_t passed_over = 0;
    for (const size_t gop : {gops[0], gops[1]}) {
        SCOPED_TRACE("from byte " + std::to_string(gop));
        const Bytes rest(stream_.begin() + static_cast<ptrdiff_t>(gop), stream_.end());
        // The same bytes without the hint are the measure. Coded positions then match one to one,
        // and no display index has to be worked out for a start at the second GOP.
        const auto plain = decode_stream(decoder, rest, {.display_order = false});
        const auto hinted = decode_stream(decoder, rest, {.display_order = false, .pass_over = kPassOver});
        ASSERT_EQ(hinted.size(), plain.size());
        for (size_t coded = 0; coded < hinted.size(); ++coded) {
            const OutPicture& picture = hinted[coded];
            if (coded < kPassOver && picture.record.picture_coding_type == VIDEO_PICTURE_B) {
                EXPECT_FALSE(picture.copied) << "coded " << coded;
                // Counts only pictures reported as valid though not copied. A leading B picture of
                // an open GOP may be invalid for want of its reference and proves nothing about
                // the hint.
                passed_over += picture.valid();
                continue;
            }
            ASSERT_EQ(picture.valid(), plain[coded].valid()) << "coded " << coded;
            EXPECT_TRUE(picture.picture == plain[coded].picture) << "coded " << coded;
        }
    }
    // Keeps the test from passing when the branch for passed-over pictures was not reached.
    EXPECT_GT(passed_over, 0u) << "the streams have B pictures";
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegVideoDecoding, testing::ValuesIn(kStreams));

class MpegVideoRecords : public testing::Test {
protected:
    MpegVideoModule module_;
};

TEST_F(MpegVideoRecords, PictureTypesAndHeadersAreThoseOfTheStream) {
    const std::string path = fixture("decode_interlaced.m2v");
    const Bytes stream = read_file(path);
    const Decoder decoder = module_.create();
    const auto pictures = decode_stream(decoder, stream, {.display_order = true});

    // One letter for each frame in display order; tr drops the line ends, so the letter at an
    // index belongs to the picture at that index.
    const Bytes types =
        output_of("ffprobe -v fatal -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + path +
                  "' | tr -cd IPB");
    ASSERT_EQ(pictures.size(), types.size());
    for (size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_EQ(pictures[index].record.picture_coding_type, std::string("?IPB").find(char(types[index])))
            << index;
        EXPECT_EQ(pictures[index].record.picture_type, pictures[index].record.picture_coding_type);
        EXPECT_EQ(pictures[index].record.picture_structure, uint32_t{VIDEO_FRAME_PICTURE});
        EXPECT_EQ(pictures[index].record.top_field_first, 1u);
        EXPECT_EQ(pictures[index].record.progressive_frame, 0u);
        EXPECT_EQ(pictures[index].record.alternate_scan, 1u);
    }
    // The records are optional, so their presence is asserted before they are read.
    ASSERT_TRUE(pictures[0].sequence);
    EXPECT_EQ(pictures[0].sequence->horizontal_size, 720u);
    EXPECT_EQ(pictures[0].sequence->vertical_size, 576u);
    EXPECT_EQ(pictures[0].sequence->frame_rate_code, 3u);  // 25 Hz
    ASSERT_TRUE(pictures[0].gop);
    EXPECT_EQ(pictures[0].gop->pictures, 0u);
    EXPECT_NE(pictures[0].status & VIDEO_STATUS_NEW_SEQUENCE, 0u);
    EXPECT_NE(pictures[0].status & VIDEO_STATUS_NEW_GOP, 0u);

    // Asked of the decoder after the stream is through: the extension stays available, not only
    // along with a picture. A chroma_format of 1 is 4:2:0.
    const auto sequence_extension =
        decoder.record<mpeg_sequence_extension_record>(VIDEO_GET_SEQUENCE_EXTENSION);
    ASSERT_TRUE(sequence_extension);
    EXPECT_EQ(sequence_extension->progressive_sequence, 0u);
    EXPECT_EQ(sequence_extension->chroma_format, 1u);
}

TEST_F(MpegVideoRecords, ClosedGopsAreTold) {
    for (const auto& [name, closed] :
         {std::pair{"decode_closed_gop.m2v", 1u}, std::pair{"decode_open_gop.m2v", 0u}}) {
        const auto pictures =
            decode_stream(module_.create(), read_file(fixture(name)), {.display_order = false});
        size_t gops = 0;
        for (const OutPicture& picture : pictures) {
            if (!(picture.status & VIDEO_STATUS_NEW_GOP)) continue;
            ASSERT_TRUE(picture.gop);
            // The flag of the first GOP is left open by comparing it with itself; from the second
            // on it has to be the one in the table.
            EXPECT_EQ(picture.gop->closed_gop, gops == 0 ? picture.gop->closed_gop : closed) << name;
            EXPECT_EQ(picture.record.picture_coding_type, uint32_t{VIDEO_PICTURE_I});
            ++gops;
        }
        // Every GOP header of the stream has to be reported by one picture.
        EXPECT_EQ(gops, start_codes(read_file(fixture(name)), 0xB8).size());
    }
}

// A time belongs to the first picture whose header begins in the bytes sent after it.
TEST_F(MpegVideoRecords, TimesFollowThePicturesTheyWereSentWith) {
    const Bytes stream = read_file(fixture("decode_closed_gop.m2v"));
    const auto pictures = start_codes(stream, 0x00);
    const Decoder decoder = module_.create();
    ASSERT_EQ(decoder.command(DECODER_RESET), 0u);
    // Chunks that begin a little before every third picture header; the second of two times sent one
    // after the other is the one that counts.
    std::vector<size_t> cuts{0};
    // The start codes found are those of picture headers. Two bytes earlier is still the end of
    // the picture before, so chunk n holds the headers of pictures 3n to 3n + 2 in full.
    for (size_t picture = 3; picture < pictures.size(); picture += 3) cuts.push_back(pictures[picture] - 2);
    cuts.push_back(stream.size());
    std::vector<OutPicture> out;
    for (size_t chunk = 0; chunk + 1 < cuts.size(); ++chunk) {
        for (const uint32_t mark : {0u, 1u}) {
            decoder_time time{
                .time = int64_t(chunk) * 1000 + mark, .first_value = uint32_t(chunk), .second_value = 7};
            ASSERT_EQ(decoder.command(DECODER_SET_TIME, 0, &time, sizeof time), 0u);
        }
        // copy tells how many bytes it took, which may be fewer than were offered, so the loop
        // goes on from there and fetches what is ready in between. Each status that reports output
        // stands for one picture, whose time is read before the status is asked again.
        for (size_t at = cuts[chunk]; at < cuts[chunk + 1];) {
            at += decoder.copy(stream.data() + at, cuts[chunk + 1] - at);
            while (decoder.status() & DECODER_OUTPUT_READY) {
                out.push_back({.time = *decoder.record<decoder_time>(VIDEO_GET_PICTURE_TIME)});
            }
        }
    }
    // A last picture that no start code follows is complete only when the input is declared ended.
    decoder.end_input();
    while (decoder.status() & DECODER_OUTPUT_READY)
        out.push_back({.time = *decoder.record<decoder_time>(VIDEO_GET_PICTURE_TIME)});

    ASSERT_EQ(out.size(), pictures.size());
    for (size_t coded = 0; coded < out.size(); ++coded) {
        const size_t chunk = coded / 3;
        // The time itself is used up by one picture, while the two values stay for those after it.
        // Picture 6 has time 2001 and first_value 2; picture 7 has no time but still first_value
        // 2.
        EXPECT_EQ(out[coded].time.time, coded % 3 == 0 ? int64_t(chunk) * 1000 + 1 : TROVIX_NO_TIME) << coded;
        EXPECT_EQ(out[coded].time.first_value, chunk) << coded;
        EXPECT_EQ(out[coded].time.second_value, 7u);
    }
}

TEST_F(MpegVideoRecords, UserDataComesWithItsPicture) {
    Bytes stream = read_file(fixture("decode_closed_gop.m2v"));
    const Bytes user = {0, 0, 1, 0xB2, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
    // A GOP header is its start code of 4 bytes and 27 bits, filled up to 4 more. User data may
    // stand directly behind it.
    const auto gop_end = static_cast<ptrdiff_t>(start_codes(stream, 0xB8).at(0) + 8);
    stream.insert(stream.begin() + gop_end, user.begin(), user.end());

    const Decoder decoder = module_.create();
    ASSERT_EQ(decoder.command(DECODER_RESET), 0u);
    std::vector<Bytes> found;
    for (size_t at = 0; at < stream.size();) {
        at += decoder.copy(stream.data() + at, stream.size() - at);
        while (decoder.status() & DECODER_OUTPUT_READY) {
            video_user_data data{};
            ASSERT_EQ(decoder.command(VIDEO_GET_USER_DATA, 0, &data, sizeof data), 0u);
            const uint8_t* bytes = data.bytes;  // A packed member: read, never bound to a reference.
            found.emplace_back(bytes, bytes + data.size);
        }
    }
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], user) << "the user data of the first GOP header";
    // The second picture has none of its own, so the data of the first must not be given again.
    EXPECT_TRUE(found[1].empty());
}

TEST_F(MpegVideoRecords, AnswersItsVersionAndRefusesUnknownCodes) {
    const auto getter = reinterpret_cast<api_ext_getter_fn>(module_.module().entry("getApiDecoderMPEG"));
    ASSERT_TRUE(getter);
    EXPECT_EQ(getter(0), nullptr);
    const auto query = reinterpret_cast<api_query_fn>(getter(API_EXT_QUERY));
    ASSERT_TRUE(query);
    char text[API_ANSWER_BYTES] = {};
    ASSERT_EQ(query(API_QUERY_VERSION, text), 0);
    EXPECT_EQ(std::strncmp(text, "11.", 3), 0) << text;

    // This decoder is sent no bytes at all: every request below meets it without a sequence header
    // and without a picture.
    const Decoder decoder = module_.create();
    EXPECT_EQ(decoder.command(0x12345), BUFSTREAM_NOT_SERVED);
    EXPECT_NE(decoder.command(DECODER_INIT_FRAME_PARSER), 0u) << "no sequence header yet";
    EXPECT_EQ(decoder.record<video_picture_record>(DECODER_FRAME_INFO), std::nullopt);
    frame_desc frame{};
    EXPECT_NE(decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame), 0u) << "no picture to copy";
    // The refused requests have left nothing behind that looks like output.
    EXPECT_EQ(decoder.status(), 0u);
}

// Decoders are independent: two threads decode at once, one of them with slices in parallel.
TEST_F(MpegVideoRecords, DecodersRunOnThreadsOfTheirOwn) {
    const std::string path = fixture("decode_interlaced.m2v");
    const Bytes stream = read_file(path);
    const auto reference = reference_pictures(path, 720, 576);
    std::vector<OutPicture> results[2];
    std::thread threads[2];
    for (size_t thread = 0; thread < 2; ++thread) {
        // The index is captured by value, as the loop goes on while the thread runs. Each thread
        // makes its own decoder and writes only its own element of results, so no lock is needed
        // between them.
        threads[thread] = std::thread([&, thread] {
            const Decoder decoder = module_.create();
            decoder.command(VIDEO_SET_THREAD_COUNT, thread == 0 ? 1 : 4);
            results[thread] =
                decode_stream(decoder, stream, {.display_order = true, .chunk_seed = uint32_t(thread)});
        });
    }
    // Joined before the results are read. The comparison stays on the main thread, where a fatal
    // assertion ends the test and not just the thread's function.
    for (auto& thread : threads) thread.join();
    for (const auto& pictures : results) {
        ASSERT_EQ(pictures.size(), reference.size());
        for (size_t index = 0; index < pictures.size(); ++index) {
            EXPECT_TRUE(pictures[index].picture == reference[index]) << index;
        }
    }
}

}  // namespace
}  // namespace trovix::test
