/*
 * Lays out pictures in packed or planar FourCCs, builds ffmpeg's reference pictures in that same
 * layout, and runs a whole stream through a decoder. Because both sides end up as the same picture
 * type without row padding, a test can compare them byte for byte. A decoding run resets the
 * decoder, sets its options, optionally primes it with headers, then alternates pushing bytes with
 * collecting pictures until the input ends.
 */
#include "tests/modules_video/other_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace trovix::test {
namespace {

// Exact rounding and bit-exact scaling keep ffmpeg's conversions repeatable, which an equality
// test on samples depends on.
constexpr const char* kScaler = "-sws_flags bicubic+accurate_rnd+bitexact";

// 0 doubles as the planar flag: the size, stride and plane calculations all branch on it.
size_t bytes_per_pixel(uint32_t fourcc) {
    switch (fourcc) {
        case FOURCC_YUY2:
        case FOURCC_UYVY: return 2;
        case FOURCC_VUYA: return 4;
        default: return 0;  // Planar 4:2:0.
    }
}

// Chroma dimensions round up, so a 5x3 planar picture takes 15 + 2 * 3 * 2 = 27 bytes. Widening to
// size_t before multiplying keeps the products out of 32-bit arithmetic.
size_t picture_bytes(uint32_t fourcc, uint32_t width, uint32_t height) {
    if (const size_t pixel = bytes_per_pixel(fourcc)) return pixel * width * height;
    return size_t{width} * height + 2 * size_t{(width + 1) / 2} * ((height + 1) / 2);
}

}  // namespace

// The fill is a fixed non-zero value, so samples that a decoder leaves unwritten tend to show up
// as a mismatch with the reference.
Picture::Picture(uint32_t picture_fourcc, uint32_t picture_width, uint32_t picture_height)
    : fourcc(picture_fourcc),
      width(picture_width),
      height(picture_height),
      bytes(picture_bytes(picture_fourcc, picture_width, picture_height), 0xEE) {}

int32_t Picture::stride() const {
    const size_t pixel = bytes_per_pixel(fourcc);
    return static_cast<int32_t>(pixel ? pixel * width : width);
}

// The descriptor points into `bytes` and holds only while that buffer is neither reallocated nor
// freed.
frame_desc Picture::describe() {
    frame_desc frame{.width = width, .height = height, .fourcc = fourcc};
    frame.planes[0] = bytes.data();
    frame.strides[0] = stride();
    if (bytes_per_pixel(fourcc) == 0) {
        // The chroma planes follow the luma directly: at 320x240 they start at 76800 and 96000,
        // each with a stride of 160.
        const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
        frame.planes[1] = bytes.data() + size_t{width} * height;
        frame.planes[2] = frame.planes[1] + chroma;
        frame.strides[1] = frame.strides[2] = static_cast<int32_t>((width + 1) / 2);
    }
    return frame;
}

std::vector<Picture> ffmpeg_pictures(const std::string& path, uint32_t fourcc, uint32_t width,
                                     uint32_t height) {
    const char* format = fourcc == FOURCC_YUY2   ? "yuyv422"
                         : fourcc == FOURCC_UYVY ? "uyvy422"
                         : fourcc == FOURCC_VUYA ? "yuv444p"
                                                 : "yuv420p";
    const Bytes all =
        ffmpeg_output(path, std::string(kScaler) + " -fps_mode passthrough -s " + std::to_string(width) +
                                "x" + std::to_string(height) + " -f rawvideo -pix_fmt " + format);
    // This is the size of a picture in ffmpeg's output, not in ours: 4:4:4 planes take three bytes
    // a pixel, while VUYA takes four.
    const size_t size =
        fourcc == FOURCC_VUYA ? 3 * size_t{width} * height : picture_bytes(fourcc, width, height);
    std::vector<Picture> pictures;
    for (size_t at = 0; at + size <= all.size(); at += size) {
        Picture& picture = pictures.emplace_back(fourcc, width, height);
        const uint8_t* from = all.data() + at;
        if (fourcc != FOURCC_VUYA) {
            std::copy(from, from + size, picture.bytes.begin());
            continue;
        }
        // ffmpeg has no VUYA: its 4:4:4 planes, packed as V, U, Y and an opaque alpha.
        const size_t plane = size_t{width} * height;
        // The source planes are Y, U, V in that order. At 320x240 the first pixel takes V from
        // 153600, U from 76800 and Y from 0.
        for (size_t pixel = 0; pixel < plane; ++pixel) {
            picture.bytes[4 * pixel] = from[2 * plane + pixel];
            picture.bytes[4 * pixel + 1] = from[plane + pixel];
            picture.bytes[4 * pixel + 2] = from[pixel];
            picture.bytes[4 * pixel + 3] = 0xFF;
        }
    }
    EXPECT_EQ(all.size() % size, 0u);
    return pictures;
}

// Throws when the entry is missing, so `create` can call it without a check.
BufstreamModule::BufstreamModule(const std::string& base_name, const char* entry) : module_(base_name) {
    create_ = reinterpret_cast<create_decoder_fn>(module_.entry(entry));
    if (!create_) throw std::runtime_error(std::string("no ") + entry);
}

Decoder BufstreamModule::create() const {
    bufstream* stream = create_(nullptr, 0, nullptr);
    if (!stream) throw std::runtime_error("the module made no decoder");
    return Decoder(stream);
}

namespace {

void collect(const Decoder& decoder, uint32_t fourcc, std::vector<DecodedOut>& pictures) {
    for (;;) {
        const uint32_t status = decoder.status();
        if (!(status & DECODER_OUTPUT_READY)) return;
        DecodedOut& out = pictures.emplace_back();
        out.status = status;
        if (const auto record = decoder.record<video_picture_record>(DECODER_FRAME_INFO)) {
            out.record = *record;
        } else {
            ADD_FAILURE() << "no picture record";
        }
        const auto sequence = decoder.record<video_sequence_record>(VIDEO_GET_SEQUENCE);
        // Without a sequence record there is no size to allocate, so the picture stays empty and
        // no copy is tried.
        if (!sequence) continue;
        out.picture = Picture(fourcc, sequence->horizontal_size, sequence->vertical_size);
        frame_desc frame = out.picture.describe();
        const bool copied = decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame) == 0;
        EXPECT_EQ(copied, out.valid()) << "a picture copies when and only when it is valid";
    }
}

}  // namespace

std::vector<DecodedOut> decode_all(const Decoder& decoder, const Bytes& stream,
                                   const StreamDecode& settings) {
    // The order matters: reset first, then the options, then the headers, and only then the
    // stream.
    EXPECT_EQ(decoder.command(DECODER_RESET), 0u);
    EXPECT_EQ(decoder.command(DECODER_SET_OPTIONS, settings.display_order ? VIDEO_OPTION_DISPLAY_ORDER : 0),
              0u);
    // The headers must be accepted in a single push, between the command that announces them and
    // the one that readies the frame parser. Empty headers skip all three calls.
    if (!settings.prime.empty()) {
        EXPECT_EQ(decoder.command(VIDEO_PARSE_SEQUENCE), 0u);
        EXPECT_EQ(decoder.copy(settings.prime.data(), settings.prime.size()), settings.prime.size());
        EXPECT_EQ(decoder.command(DECODER_INIT_FRAME_PARSER), 0u);
    }
    std::mt19937 random(settings.chunk_seed);
    std::vector<DecodedOut> pictures;
    for (size_t at = 0; at < stream.size();) {
        // Seed 0 offers everything that is left; otherwise the piece may overshoot the stream and
        // is cut back by the minimum below.
        const size_t piece = settings.chunk_seed == 0
                                 ? stream.size() - at
                                 : std::uniform_int_distribution<size_t>(1, 4096)(random);
        const size_t end = std::min(stream.size(), at + piece);
        // Only the bytes actually taken advance the position, and pictures are collected after
        // each push to make room for the rest.
        while (at < end) {
            at += decoder.copy(stream.data() + at, end - at);
            collect(decoder, settings.fourcc, pictures);
        }
    }
    decoder.end_input();
    collect(decoder, settings.fourcc, pictures);
    // Collecting stopped at a status without output. One more query must again bring no picture
    // and must carry the stop bit.
    const uint32_t drained = decoder.status();
    EXPECT_EQ(drained & DECODER_OUTPUT_READY, 0u);
    EXPECT_NE(drained & VIDEO_STATUS_STOP, 0u) << "the end of the pictures is told";
    return pictures;
}

// Moves on by one byte after a match, so overlapping occurrences count: the pattern 0, 0 in 0, 0,
// 0 is found at 0 and 1.
std::vector<size_t> find_all(const Bytes& stream, const Bytes& pattern) {
    std::vector<size_t> found;
    for (auto at = stream.begin();
         (at = std::search(at, stream.end(), pattern.begin(), pattern.end())) != stream.end(); ++at) {
        found.push_back(static_cast<size_t>(at - stream.begin()));
    }
    return found;
}

}  // namespace trovix::test
