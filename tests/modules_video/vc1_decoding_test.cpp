// qv_vc1_vdec through its entry points. No encoder at hand makes VC-1, so the stream is assembled here: an
// advanced-profile sequence header and entry point (SMPTE 421M 6.1, 6.2) and frames whose picture headers
// are real and whose macroblock data are random bits. The pictures
// are not compared with ffmpeg's: what is checked is one picture per frame, its type and its marks.
#include <gtest/gtest.h>

#include <random>

#include "tests/modules_video/other_decoders.h"

namespace trovix::test {
namespace {

class BitWriter {
public:
    void put(uint32_t value, int count) {
        while (count-- > 0) bits_.push_back((value >> count & 1) != 0);
    }
    Bytes bytes() const {
        Bytes out((bits_.size() + 7) / 8);
        for (size_t bit = 0; bit < bits_.size(); ++bit) out[bit / 8] |= uint8_t(bits_[bit]) << (7 - bit % 8);
        return out;
    }

private:
    std::vector<bool> bits_;
};

constexpr uint32_t kWidth = 176, kHeight = 144;

Bytes with_start_code(uint8_t code, Bytes body) {
    // No start code may appear inside: a byte 01 after two zero bytes becomes 02 (the data is random anyway).
    for (size_t at = 2; at < body.size(); ++at) {
        if (body[at - 2] == 0 && body[at - 1] == 0 && body[at] <= 3) body[at] = 0x55;
    }
    Bytes out = {0, 0, 1, code};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes sequence_header() {
    BitWriter bits;
    bits.put(3, 2);  // PROFILE: advanced
    bits.put(1, 3);  // LEVEL
    bits.put(1, 2);  // COLORDIFF_FORMAT: 4:2:0
    bits.put(0, 3 + 5 + 1);
    bits.put(kWidth / 2 - 1, 12);   // MAX_CODED_WIDTH
    bits.put(kHeight / 2 - 1, 12);  // MAX_CODED_HEIGHT
    bits.put(0, 4);                 // PULLDOWN, INTERLACE, TFCNTRFLAG, FINTERPFLAG
    bits.put(1, 1);                 // reserved
    bits.put(0, 1 + 1 + 1);         // PSF, DISPLAY_EXT, HRD_PARAM_FLAG
    bits.put(1, 1);
    return with_start_code(0x0F, bits.bytes());
}

Bytes entry_point() {
    BitWriter bits;
    bits.put(0, 1);  // BROKEN_LINK
    bits.put(1, 1);  // CLOSED_ENTRY
    bits.put(0, 1 + 1 + 1 + 1 + 1 + 2 + 1 + 1 + 2 + 1 + 1 + 1);
    bits.put(1, 1);
    return with_start_code(0x0E, bits.bytes());
}

Bytes frame(bool intra, std::mt19937& random) {
    BitWriter bits;
    if (intra) {
        bits.put(0b110, 3);  // PTYPE: I
    } else {
        bits.put(0, 1);  // PTYPE: P
    }
    bits.put(0, 1);                                                       // RNDCTRL
    bits.put(std::uniform_int_distribution<uint32_t>(9, 20)(random), 5);  // PQINDEX
    for (int bit = 0; bit < 1500; ++bit) bits.put(random() & 1, 1);
    return with_start_code(0x0D, bits.bytes());
}

/// Three entry points, each with its sequence header, an I frame and four P frames.
Bytes assembled_stream(uint32_t seed) {
    std::mt19937 random(seed);
    Bytes stream;
    for (int group = 0; group < 3; ++group) {
        for (const Bytes& part : {sequence_header(), entry_point(), frame(true, random)}) {
            stream.insert(stream.end(), part.begin(), part.end());
        }
        for (int picture = 0; picture < 4; ++picture) {
            const Bytes part = frame(false, random);
            stream.insert(stream.end(), part.begin(), part.end());
        }
    }
    return stream;
}

class Vc1Decoding : public testing::Test {
protected:
    void SetUp() override {
        stream_ = assembled_stream(1);
        path_ = scratch_.file("assembled.vc1");
        write_file(path_, stream_);
        reference_ = ffmpeg_pictures(path_, FOURCC_I420, kWidth, kHeight);
        ASSERT_GE(reference_.size(), 10u);
    }

    ScratchFolder scratch_;
    Bytes stream_;
    std::string path_;
    std::vector<Picture> reference_;
    BufstreamModule module_{"vc1_vdec", "open_vc1in_Video_stream_ex"};
};

TEST_F(Vc1Decoding, EveryFrameGivesOnePictureOfItsTypeAndTheUndecodedAreMarked) {
    for (const uint32_t seed : {0u, 7u}) {
        const Decoder decoder = module_.create();
        ASSERT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u)
            << "the sequence header comes in the stream";
        const auto pictures = decode_all(decoder, stream_, {.chunk_seed = seed});
        ASSERT_EQ(pictures.size(), 15u) << "one for each frame";
        std::vector<Picture> valid;
        for (size_t index = 0; index < pictures.size(); ++index) {
            const DecodedOut& picture = pictures[index];
            // Counted from 0: I, then four P.
            EXPECT_EQ(picture.record.picture_type, index % 5 == 0 ? 0u : 1u) << index;
            if (picture.valid()) {
                valid.push_back(picture.picture);
            } else {
                EXPECT_NE(picture.status & VIDEO_STATUS_ERRORS, 0u);
            }
        }
        // The random intra data of the assembled frames decodes to no picture here that libavcodec would
        // hand on; the predicted frames behind them decode.
        EXPECT_GE(valid.size(), 8u) << "seed " << seed;
    }
}

TEST_F(Vc1Decoding, RecordsTellTheFrameTypeAndTheFormat) {
    const Decoder decoder = module_.create();
    EXPECT_EQ(decoder.command(DECODER_RESET), 0u);
    size_t pictures = 0;
    for (size_t at = 0; at < stream_.size();) {
        at += decoder.copy(stream_.data() + at, stream_.size() - at);
        while (decoder.status() & DECODER_OUTPUT_READY) {
            vc1_picture_info info{};
            ASSERT_EQ(decoder.command(VIDEO_GET_VC1_PICTURE, 0, &info, sizeof info), 0u);
            EXPECT_EQ(info.frame_coding_type, pictures % 5 == 0 ? 0u : 1u) << pictures;
            // The VC-1 sessions pass a buffer for the whole record.
            vc1_format_record format{};
            ASSERT_EQ(decoder.command(VIDEO_GET_FORMAT, 0, &format, sizeof format), 0u);
            EXPECT_EQ(format.format.width, kWidth);
            EXPECT_EQ(format.format.height, kHeight);
            EXPECT_EQ(format.format.profile, 3u);
            ++pictures;
        }
    }
    EXPECT_GE(pictures, 10u);
}

// The simple and main profiles come with their sequence layer (STRUCT_C, Annex J) from the container and no
// start codes: the frame parser starts once it knows the picture size too, and the caller says where each
// frame ends. Each frame gives one picture, of the type that its PTYPE names (the frames are random bits
// behind FRMCNT and PTYPE, so most cannot be decoded), whatever pieces its bytes come in.
TEST_F(Vc1Decoding, SimpleAndMainProfileFramesAreCutWhereTheCallerSays) {
    // Main profile, no B frames, no range reduction, no frame interpolation.
    const Bytes struct_c = {0x4E, 0x29, 0x1A, 0x01};
    for (const uint32_t seed : {1u, 4u}) {
        const Decoder decoder = module_.create();
        EXPECT_EQ(decoder.command(VIDEO_SET_CODEC_BYTES, 0, const_cast<uint8_t*>(struct_c.data()), 4), 0u);
        EXPECT_NE(decoder.command(DECODER_INIT_FRAME_PARSER), 0u) << "no picture size yet";
        uint32_t size = kHeight << 16 | kWidth;
        EXPECT_EQ(decoder.command(VIDEO_SET_CODED_SIZE, 0, &size, sizeof size), 0u);
        ASSERT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);
        std::mt19937 random(seed);
        std::vector<uint32_t> expected, types;
        const auto take_pictures = [&] {
            while (decoder.status() & DECODER_OUTPUT_READY) {
                vc1_picture_info info{};
                ASSERT_EQ(decoder.command(VIDEO_GET_VC1_PICTURE, 0, &info, sizeof info), 0u);
                types.push_back(info.frame_coding_type);
            }
        };
        for (int index = 0; index < 9; ++index) {
            Bytes frame(20 + random() % 300);
            for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
            // FRMCNT, then PTYPE: 0 I, 1 P.
            const bool intra = index % 4 == 0;
            frame[0] = static_cast<uint8_t>((frame[0] & 0x1F) | (intra ? 0 : 0x20));
            expected.push_back(intra ? 0u : 1u);
            EXPECT_EQ(decoder.command(VIDEO_HINT_FRAME_END, uint32_t(frame.size())), 0u);
            for (size_t at = 0; at < frame.size();) {
                at += decoder.copy(frame.data() + at, std::min<size_t>(frame.size() - at, 1 + random() % 64));
                take_pictures();
            }
        }
        decoder.end_input();
        take_pictures();
        EXPECT_EQ(types, expected) << "seed " << seed;
    }
}

TEST_F(Vc1Decoding, DamagedInputFailsCleanly) {
    std::mt19937 random(3);
    Bytes garbage(1 << 16);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    Bytes starts = garbage;
    for (size_t at = 0; at + 4 < starts.size(); at += 97) {
        starts[at] = starts[at + 1] = 0;
        starts[at + 2] = 1;
        starts[at + 3] = static_cast<uint8_t>(0x0A + random() % 6);
    }
    const Bytes cut(stream_.begin(), stream_.begin() + ptrdiff_t(stream_.size() / 2 + 5));
    for (const Bytes* input : std::initializer_list<const Bytes*>{&garbage, &starts, &cut}) {
        const auto pictures = decode_all(module_.create(), *input, {.chunk_seed = 2});
        for (const DecodedOut& picture : pictures) {
            if (!picture.valid()) {
                EXPECT_NE(picture.status & VIDEO_STATUS_ERRORS, 0u);
            }
        }
        if (input == &garbage) {
            EXPECT_TRUE(pictures.empty());
        }
    }
}

}  // namespace
}  // namespace trovix::test
