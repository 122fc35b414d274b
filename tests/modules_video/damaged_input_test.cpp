// Input that is not a clean MPEG video stream: the decoder neither crashes nor reports a picture that it
// does not have.
#include <gtest/gtest.h>

#include <random>

#include "tests/modules_video/decoder_module.h"

namespace trovix::test {
namespace {

Bytes random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

/// Start codes of every kind among random bytes.
Bytes random_start_codes(size_t count, uint32_t seed) {
    Bytes bytes = random_bytes(count, seed);
    std::mt19937 random(seed + 1);
    const uint8_t codes[] = {0x00, 0x01, 0x2F, 0xB2, 0xB3, 0xB5, 0xB7, 0xB8, 0xAF};
    for (size_t at = 0; at + 5 < bytes.size(); at += 64 + random() % 512) {
        bytes[at] = bytes[at + 1] = 0;
        bytes[at + 2] = 1;
        bytes[at + 3] = codes[random() % std::size(codes)];
    }
    return bytes;
}

Bytes flip_bytes(Bytes stream, size_t every, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t at = 100; at < stream.size(); at += every)
        stream[at] ^= static_cast<uint8_t>(1 + random() % 255);
    return stream;
}

/// Which pictures decode: none, some but not all, at least one, or any number.
enum class Valid { none, partly, some, any };

struct DamageCase {
    const char* name;
    Bytes (*make)();
    /// How many pictures must come out; -1 for any number.
    int pictures;
    Valid valid;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& damage) { return out << damage.name; }

Bytes clean() { return read_file(fixture("decode_open_gop.m2v")); }

const DamageCase kDamage[] = {
    {"random bytes", [] { return random_bytes(1 << 20, 1); }, 0, Valid::none},
    {"random start codes", [] { return random_start_codes(1 << 20, 2); }, -1, Valid::any},
    {"every 700th byte changed", [] { return flip_bytes(clean(), 700, 3); }, -1, Valid::some},
    {"every 20000th byte changed", [] { return flip_bytes(clean(), 20000, 4); }, -1, Valid::some},
    {"cut in the middle of a picture",
     [] {
         Bytes stream = clean();
         stream.resize(start_codes(stream, 0x00)[17] + 900);
         return stream;
     },
     18, Valid::some},
    // Until the next sequence header nothing can be decoded, yet every coded frame is answered.
    {"no sequence header",
     [] {
         const Bytes stream = clean();
         return Bytes(stream.begin() + static_cast<ptrdiff_t>(start_codes(stream, 0x00)[0]), stream.end());
     },
     40, Valid::partly},
    // A picture that never ends is cut where it stands, and the stream goes on after it.
    {"a picture of 20 MiB",
     [] {
         const Bytes stream = clean();
         const size_t second = start_codes(stream, 0x00)[1];
         Bytes damaged(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(second + 8));
         damaged.resize(damaged.size() + (20 << 20), 0xFF);
         damaged.insert(damaged.end(), stream.begin() + static_cast<ptrdiff_t>(second), stream.end());
         return damaged;
     },
     41, Valid::some},
};

class DamagedInput : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, EveryPictureIsEitherDecodedOrMarkedAsNot) {
    const Bytes stream = GetParam().make();
    const MpegVideoModule module;
    for (const bool display_order : {false, true}) {
        const Decoder decoder = module.create();
        const auto pictures =
            decode_stream(decoder, stream, {.display_order = display_order, .chunk_seed = 5});
        if (GetParam().pictures >= 0) {
            EXPECT_EQ(pictures.size(), size_t(GetParam().pictures));
        }
        size_t valid = 0;
        for (const OutPicture& picture : pictures) {
            EXPECT_NE(picture.status & VIDEO_STATUS_COMPLETE, 0u);
            if (!picture.valid()) {
                EXPECT_NE(picture.status & VIDEO_STATUS_ERRORS, 0u);
            }
            valid += picture.valid();
        }
        if (GetParam().valid != Valid::any) {
            EXPECT_EQ(valid > 0, GetParam().valid != Valid::none) << valid << " of " << pictures.size();
        }
        if (GetParam().valid == Valid::partly) {
            EXPECT_LT(valid, pictures.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedInput, testing::ValuesIn(kDamage));

// A clean stream after damage decodes as it would have alone.
TEST(DamagedInput, ARestartAfterGarbageDecodesCleanly) {
    const std::string path = fixture("decode_closed_gop.m2v");
    const auto reference = reference_pictures(path, 352, 288);
    const MpegVideoModule module;
    const Decoder decoder = module.create();
    decode_stream(decoder, random_start_codes(200000, 9), {.send_end = false});
    const auto pictures = decode_stream(decoder, read_file(path), {.display_order = true, .chunk_seed = 2});
    ASSERT_EQ(pictures.size(), reference.size());
    for (size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_TRUE(pictures[index].picture == reference[index]) << index;
    }
}

// Records that are too short or missing are refused, not read past.
TEST(DamagedInput, ShortRecordsAreRefused) {
    const MpegVideoModule module;
    const Decoder decoder = module.create();
    uint8_t small[4] = {};
    for (const uint32_t code :
         {uint32_t{DECODER_SET_TIME}, uint32_t{DECODER_SET_OUTPUT}, uint32_t{VIDEO_COPY_PICTURE}}) {
        EXPECT_NE(decoder.command(code, 0, small, sizeof small), 0u) << std::hex << code;
    }
    for (const uint32_t code : {uint32_t{DECODER_FRAME_INFO}, uint32_t{VIDEO_GET_SEQUENCE},
                                uint32_t{VIDEO_GET_GOP}, uint32_t{VIDEO_GET_PICTURE_TIME}}) {
        EXPECT_NE(decoder.command(code, 0, small, sizeof small), 0u) << std::hex << code;
        EXPECT_NE(decoder.command(code, 0, nullptr, 8), 0u) << std::hex << code;
    }
    EXPECT_EQ(decoder.copy(nullptr, 5), 0u);
    // A released decoder answers nothing.
    decoder.get()->release(decoder.get(), 0);
    EXPECT_EQ(decoder.status(), BUFSTREAM_NOT_SERVED);
    EXPECT_EQ(decoder.copy(small, sizeof small), 0u);
}

}  // namespace
}  // namespace trovix::test
