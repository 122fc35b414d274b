// The thirteen FourCCs, both row orders, against ffmpeg's own conversion of the same pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/modules_video/decoder_module.h"

namespace trovix::test {
namespace {

// Decodes MPEG-2 fixtures and compares the frames that the decoder fills, byte by byte, with
// ffmpeg's raw output for the same pictures. A format case fixes the plane geometry; from it
// expected_rows cuts ffmpeg's output into rows, and GuardedFrame lays out memory and reads it back
// in the same plane-and-row order, so both lists compare index by index. The later tests reuse the
// guarded memory to show that refused frames stay unwritten and that a change of picture size
// stays inside the old frames. In each test, copy() feeds bytes and status() is then polled until
// it has no more pictures to report.
constexpr const char* kScaler = "-sws_flags bicubic+accurate_rnd+bitexact";
// Fill value of a GuardedFrame's memory; a byte counts as written only when it differs from this.
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kGuard = 64;
// Must agree with "-frames:v 3" in the ffmpeg command below, since expected_rows indexes that
// output by picture number.
constexpr size_t kPictures = 3;

/// How ffmpeg names the layout, and the plane geometry of both sides.
struct FormatCase {
    uint32_t fourcc;
    const char* ffmpeg_format;
    uint8_t bytes_per_pixel;  ///< Of plane 0; 0 for planar 4:2:0.
    // The frame's planes 1 and 2 are ffmpeg's planes 2 and 1.
    bool chroma_swapped;
    bool vuya;  ///< ffmpeg has no VUYA: its 4:4:4 planes, packed V, U, Y, 255.
};

// GoogleTest prints the parameter of a failing case through this; the code's four bytes are
// written in memory order.
std::ostream& operator<<(std::ostream& out, const FormatCase& format) {
    return out << std::string(reinterpret_cast<const char*>(&format.fourcc), 4);
}

// The first entry has to stay a three-plane 4:2:0 format: the PictureCopy tests take kFormats[0],
// clear its planes[2] and shorten its chroma stride. Several FourCCs share one ffmpeg format
// because their bytes are expected to be identical.
const FormatCase kFormats[] = {
    {FOURCC_I420, "yuv420p", 0, false, false},  {FOURCC_YV12, "yuv420p", 0, true, false},
    {FOURCC_YUY2, "yuyv422", 2, false, false},  {FOURCC_YUYV, "yuyv422", 2, false, false},
    {FOURCC_YuYv, "yuyv422", 2, false, false},  {FOURCC_UYVY, "uyvy422", 2, false, false},
    {FOURCC_VUYA, "yuv444p", 4, false, true},   {FOURCC_BGRA, "bgra", 4, false, false},
    {FOURCC_BGR4, "bgra", 4, false, false},     {FOURCC_R32C, "bgra", 4, false, false},
    {FOURCC_BGR3, "bgr24", 3, false, false},    {FOURCC_R565, "rgb565le", 2, false, false},
    {FOURCC_R555, "rgb555le", 2, false, false},
};

struct Plane {
    size_t row_bytes;
    uint32_t rows;
};

std::vector<Plane> planes_of(const FormatCase& format, uint32_t width, uint32_t height) {
    if (format.bytes_per_pixel == 0) {
        // Chroma rounds up, so an odd last column or row still has a sample: 351x287 gives
        // 176x144.
        const Plane chroma{(width + 1) / 2, (height + 1) / 2};
        return {{width, height}, chroma, chroma};
    }
    return {{size_t{width} * format.bytes_per_pixel, height}};
}

/// ffmpeg's rows of one picture, without padding, in the FourCC's byte layout.
std::vector<Bytes> expected_rows(const FormatCase& format, const Bytes& all, size_t picture, uint32_t width,
                                 uint32_t height) {
    // For VUYA the source is three full-size planes, although the frame itself has a single plane
    // of 4 bytes per pixel.
    std::vector<Plane> planes =
        format.vuya ? std::vector<Plane>(3, Plane{width, height}) : planes_of(format, width, height);
    std::vector<size_t> lines;  // ffmpeg's line of each plane: packed 4:2:2 ends with a whole pair.
    size_t picture_bytes = 0;
    for (const Plane& plane : planes) {
        // True for yuyv422 and uyvy422; the 'r' excludes the 16-bit RGB formats, which also take 2
        // bytes per pixel but have no pairs. At width 351 a 4:2:2 line is 176 * 4 = 704 bytes in
        // ffmpeg's output, while the frame's row is 702.
        const bool pairs = format.bytes_per_pixel == 2 && format.ffmpeg_format[0] != 'r';
        lines.push_back(pairs ? (width + 1) / 2 * 4 : plane.row_bytes);
        picture_bytes += lines.back() * plane.rows;
    }
    std::vector<Bytes> rows;
    // Pictures follow each other without gaps. For yuv420p at 351x287 one takes 100737 + 2 * 25344
    // = 151425 bytes, so picture 2 starts at 302850.
    size_t at = picture * picture_bytes;
    std::vector<size_t> plane_at;
    for (size_t plane = 0; plane < planes.size(); ++plane) {
        plane_at.push_back(at);
        at += lines[plane] * planes[plane].rows;
    }
    if (format.vuya) {
        for (uint32_t row = 0; row < height; ++row) {
            Bytes packed;
            for (uint32_t x = 0; x < width; ++x) {
                const size_t offset = size_t{row} * width + x;
                packed.insert(packed.end(), {all[plane_at[2] + offset], all[plane_at[1] + offset],
                                             all[plane_at[0] + offset], 0xFF});
            }
            rows.push_back(packed);
        }
        return rows;
    }
    for (size_t plane = 0; plane < planes.size(); ++plane) {
        // 3 - plane turns 1 into 2 and 2 into 1; luma stays where it is.
        const size_t source = format.chroma_swapped && plane > 0 ? 3 - plane : plane;
        for (uint32_t row = 0; row < planes[source].rows; ++row) {
            const auto begin = all.begin() + static_cast<ptrdiff_t>(plane_at[source] + row * lines[source]);
            // Steps by ffmpeg's line but keeps only the frame's row_bytes, which drops the unused
            // half of the last 4:2:2 pair at odd widths.
            rows.emplace_back(begin, begin + static_cast<ptrdiff_t>(planes[plane].row_bytes));
        }
    }
    return rows;
}

/// How far each row of a frame is padded: by a few bytes, so that there is no alignment to count on; or to
/// whole 64-byte blocks, where the writer may take a picture in bands of rows on several threads.
enum class RowPadding { unaligned, whole_blocks };

/// A frame in memory with guards around each plane and padding after each row, in either row order.
class GuardedFrame {
public:
    // The frame description points into memory_, so it is good only as long as this object lives.
    GuardedFrame(const FormatCase& format, uint32_t width, uint32_t height, bool bottom_up,
                 RowPadding padding = RowPadding::unaligned)
        : planes_(planes_of(format, width, height)) {
        frame_ = {.width = width, .height = height, .fourcc = format.fourcc};
        for (const Plane& plane : planes_) {
            constexpr size_t kBlock = 64;
            // At least one byte of padding always follows a row. A 351-byte row gets a stride of
            // 356 or 384; a row that already fills whole blocks, such as 320 bytes, still gets one
            // more block, also 384.
            strides_.push_back(padding == RowPadding::unaligned ? plane.row_bytes + 5
                                                                : (plane.row_bytes / kBlock + 1) * kBlock);
            memory_.emplace_back(2 * kGuard + strides_.back() * plane.rows, kUntouched);
        }
        for (size_t plane = 0; plane < planes_.size(); ++plane) {
            uint8_t* first = memory_[plane].data() + kGuard;
            const auto stride = static_cast<int32_t>(strides_[plane]);
            // Bottom-up, the plane pointer names the top picture row, which lies last in memory,
            // and the stride is negative. With 287 rows and a stride of 356 it starts 286 * 356 =
            // 101816 bytes after the guard.
            frame_.planes[plane] = bottom_up ? first + (planes_[plane].rows - 1) * strides_[plane] : first;
            frame_.strides[plane] = bottom_up ? -stride : stride;
        }
    }

    // Handed out by reference so that a test can spoil single fields; the checks for untouched
    // bytes use the separately kept geometry and still hold then.
    frame_desc& frame() { return frame_; }

    /// Picture rows, top first, as the frame says they lie.
    std::vector<Bytes> rows() const {
        std::vector<Bytes> rows;
        for (size_t plane = 0; plane < planes_.size(); ++plane) {
            for (uint32_t row = 0; row < planes_[plane].rows; ++row) {
                // The stride is widened to a signed type first: multiplied directly by the
                // unsigned row, a negative stride would wrap to a huge positive offset.
                const uint8_t* begin = frame_.planes[plane] + ptrdiff_t{frame_.strides[plane]} * row;
                rows.emplace_back(begin, begin + planes_[plane].row_bytes);
            }
        }
        return rows;
    }

    /// Whether any byte outside the rows changed.
    bool untouched_outside() const {
        for (size_t plane = 0; plane < planes_.size(); ++plane) {
            const Bytes& memory = memory_[plane];
            for (size_t at = 0; at < memory.size(); ++at) {
                // Rows start at multiples of the stride after the guard in either row order, so
                // the remainder is the column. With stride 356 and 351-byte rows, remainders 351
                // to 355 are padding.
                const bool inside = at >= kGuard && at < memory.size() - kGuard &&
                                    (at - kGuard) % strides_[plane] < planes_[plane].row_bytes;
                if (!inside && memory[at] != kUntouched) return false;
            }
        }
        return true;
    }

    // Covers the picture rows too, for frames that must not be written at all.
    bool untouched() const {
        return std::all_of(memory_.begin(), memory_.end(), [](const Bytes& memory) {
            return std::all_of(memory.begin(), memory.end(), [](uint8_t byte) { return byte == kUntouched; });
        });
    }

private:
    std::vector<Plane> planes_;
    std::vector<size_t> strides_;
    std::vector<Bytes> memory_;
    frame_desc frame_{};
};

struct SourceCase {
    const char* fixture;
    uint32_t width, height;
};

const SourceCase kSources[] = {
    {"decode_351x287.m2v", 351, 287},  // Odd sizes.
    {"decode_bt709.m2v", 320, 180},    // A stream that names the BT.709 matrix.
    {"decode_422.m2v", 320, 180},      // 4:2:2, which even I420 converts.
};

class PixelFormats : public testing::TestWithParam<std::tuple<SourceCase, FormatCase>> {};

TEST_P(PixelFormats, MatchFfmpegsConversionInBothRowOrders) {
    const auto& [source, format] = GetParam();
    const std::string path = fixture(source.fixture);
    const Bytes expected_all = ffmpeg_output(
        path, std::string(kScaler) + " -fps_mode passthrough -frames:v 3 -f rawvideo -pix_fmt " +
                  format.ffmpeg_format);
    const MpegVideoModule module;
    const Decoder decoder = module.create();
    // ffmpeg writes its pictures in display order, so the decoder has to hand them out that way
    // for the picture numbers to match.
    ASSERT_EQ(decoder.command(DECODER_SET_OPTIONS, VIDEO_OPTION_DISPLAY_ORDER), 0u);
    // Several threads on any machine, so that the frames whose rows allow it are written in bands.
    ASSERT_EQ(decoder.command(VIDEO_SET_THREAD_COUNT, 4), 0u);
    const Bytes stream = read_file(path);
    size_t at = 0, picture = 0;
    while (picture < kPictures && at < stream.size()) {
        at += decoder.copy(stream.data() + at, stream.size() - at);
        // Each valid status() is counted as the next picture, so it is called once per picture,
        // and all four copies below are made before the next call.
        while (picture < kPictures && (decoder.status() & VIDEO_STATUS_PICTURE_VALID)) {
            const auto expected = expected_rows(format, expected_all, picture, source.width, source.height);
            for (const auto padding : {RowPadding::unaligned, RowPadding::whole_blocks}) {
                for (const bool bottom_up : {false, true}) {
                    const std::string where = "picture " + std::to_string(picture) +
                                              (bottom_up ? ", bottom-up" : "") +
                                              (padding == RowPadding::whole_blocks ? ", whole blocks" : "");
                    GuardedFrame frame(format, source.width, source.height, bottom_up, padding);
                    ASSERT_EQ(decoder.command(VIDEO_COPY_PICTURE, 0, &frame.frame(), sizeof(frame_desc)), 0u);
                    EXPECT_TRUE(frame.untouched_outside()) << where;
                    const auto rows = frame.rows();
                    // Stops before the loop could index past the shorter list.
                    ASSERT_EQ(rows.size(), expected.size());
                    for (size_t row = 0; row < rows.size(); ++row) {
                        ASSERT_EQ(rows[row], expected[row]) << where << ", row " << row;
                    }
                }
            }
            ++picture;
        }
    }
    // Without this, a stream that yields too few pictures would pass with little or nothing
    // compared.
    EXPECT_EQ(picture, kPictures);
}

INSTANTIATE_TEST_SUITE_P(Sources, PixelFormats,
                         testing::Combine(testing::ValuesIn(kSources), testing::ValuesIn(kFormats)));

/// A decoder that has just handed out the first picture of a stream.
Decoder decoder_with_picture(const MpegVideoModule& module, const Bytes& stream) {
    Decoder decoder = module.create();
    size_t at = 0;
    while (at < stream.size()) {
        // copy() reports how many bytes it took, which may be fewer than offered. Stopping at the
        // first valid status leaves that picture current for the copies that follow.
        at += decoder.copy(stream.data() + at, stream.size() - at);
        if (decoder.status() & VIDEO_STATUS_PICTURE_VALID) break;
    }
    return decoder;
}

TEST(PictureCopy, RefusesFramesThatCannotBeWrittenAndWritesNothing) {
    const MpegVideoModule module;
    const Decoder decoder = decoder_with_picture(module, read_file(fixture("decode_351x287.m2v")));
    // Each case spoils one field of an otherwise good 351x287 I420 frame, so a refusal can only
    // come from that field. Rows there need 351 luma and 176 chroma bytes: 350 is one short, and
    // -175 checks that the size of a negative stride counts, not its sign.
    struct BadFrame {
        const char* what;
        void (*spoil)(frame_desc&);
    };
    const BadFrame kBad[] = {
        {"unknown FourCC", [](frame_desc& frame) { frame.fourcc = TROVIX_FOURCC('N', 'V', '1', '2'); }},
        {"no width", [](frame_desc& frame) { frame.width = 0; }},
        {"no height", [](frame_desc& frame) { frame.height = 0; }},
        {"no luma plane", [](frame_desc& frame) { frame.planes[0] = nullptr; }},
        {"no V plane", [](frame_desc& frame) { frame.planes[2] = nullptr; }},
        {"luma stride short of a row", [](frame_desc& frame) { frame.strides[0] = 350; }},
        {"chroma stride short of a row", [](frame_desc& frame) { frame.strides[1] = -175; }},
    };
    for (const BadFrame& bad : kBad) {
        GuardedFrame frame(kFormats[0], 351, 287, false);
        bad.spoil(frame.frame());
        EXPECT_NE(decoder.command(VIDEO_COPY_PICTURE, 0, &frame.frame(), sizeof(frame_desc)), 0u) << bad.what;
        EXPECT_TRUE(frame.untouched()) << bad.what;
    }
    frame_desc frame{};
    EXPECT_NE(decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame - 1), 0u) << "a short record";
    EXPECT_NE(decoder.command(VIDEO_COPY_PICTURE, 0, nullptr, sizeof frame), 0u);
}

// In coded order a picture that cannot be written where it was asked to go is not reported as ready.
TEST(PictureCopy, AnOutputFrameThatCannotBeWrittenLeavesThePictureNotReady) {
    const MpegVideoModule module;
    const Decoder decoder = module.create();
    const Bytes stream = read_file(fixture("decode_351x287.m2v"));
    GuardedFrame output(kFormats[0], 351, 287, false);
    // Setting the output is still expected to succeed with this stride; the refusal shows only
    // later, in the status of each picture.
    output.frame().strides[0] = 100;
    ASSERT_EQ(decoder.command(DECODER_SET_OUTPUT, 0, &output.frame(), sizeof(frame_desc)), 0u);
    size_t pictures = 0;
    for (size_t at = 0; at < stream.size();) {
        at += decoder.copy(stream.data() + at, stream.size() - at);
        for (uint32_t status; (status = decoder.status()) & DECODER_OUTPUT_READY; ++pictures) {
            EXPECT_EQ(status & VIDEO_STATUS_PICTURE_VALID, 0u);
        }
    }
    EXPECT_GT(pictures, 0u);
    EXPECT_TRUE(output.untouched());
}

// A sequence header that changes the picture size: the frames described for the old size get the new
// pictures scaled to fit, and nothing beyond their rows.
TEST(PictureCopy, PicturesOfANewSizeFitTheFramesOfTheOldOne) {
    const std::string second = fixture("decode_176x144.m2v");
    const Bytes scaled_all = ffmpeg_output(
        second, std::string(kScaler) + " -fps_mode passthrough -s 352x288 -f rawvideo -pix_fmt yuv420p");
    const auto own_size = reference_pictures(second, 176, 144);
    // Index of the first picture expected at the new size; earlier ones belong to the 352x288
    // part.
    const size_t first_pictures = reference_pictures(fixture("decode_closed_gop.m2v"), 352, 288).size();

    const MpegVideoModule module;
    const Decoder decoder = module.create();
    const Bytes stream = read_file(fixture("decode_size_change.m2v"));
    std::vector<OutPicture> pictures;
    std::vector<Bytes> scaled;  // What the output frame held, for the pictures of the new size.
    size_t new_sequences = 0;
    GuardedFrame output(kFormats[0], 352, 288, false);
    // Runs once more when the input is used up, so that pictures released by end_input() go
    // through the same checks; the ++at then ends the loop.
    for (size_t at = 0; at <= stream.size();) {
        if (at == stream.size()) {
            decoder.end_input();
            ++at;
        } else {
            ASSERT_EQ(decoder.command(DECODER_SET_OUTPUT, 0, &output.frame(), sizeof(frame_desc)), 0u);
            at += decoder.copy(stream.data() + at, std::min<size_t>(stream.size() - at, 1000));
        }
        for (uint32_t status; (status = decoder.status()) & DECODER_OUTPUT_READY;) {
            ASSERT_NE(status & VIDEO_STATUS_PICTURE_VALID, 0u);
            ASSERT_TRUE(output.untouched_outside());
            const auto sequence = decoder.record<video_sequence_record>(VIDEO_GET_SEQUENCE);
            ASSERT_TRUE(sequence);
            // Taken before emplace_back below, while the list's size is still this picture's
            // index.
            const bool small = pictures.size() >= first_pictures;
            EXPECT_EQ(sequence->horizontal_size, small ? 176u : 352u);
            if ((status & VIDEO_STATUS_NEW_SEQUENCE) && small && sequence->horizontal_size == 176)
                ++new_sequences;
            OutPicture& picture = pictures.emplace_back();
            picture.status = status;
            picture.record = *decoder.record<video_picture_record>(DECODER_FRAME_INFO);
            if (!small) continue;
            Bytes& written = scaled.emplace_back();
            // The one output frame is reused for later pictures, so its rows are saved at once.
            for (const Bytes& row : output.rows()) written.insert(written.end(), row.begin(), row.end());
            // The same picture is copied again into a frame of its own size, which shows that
            // scaling for the output frame left the decoded picture intact.
            picture.picture.allocate(176, 144);
            frame_desc frame = picture.picture.describe();
            ASSERT_EQ(decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame), 0u);
        }
    }
    ASSERT_EQ(pictures.size(), first_pictures + own_size.size());
    EXPECT_GE(new_sequences, 1u);
    const std::vector<OutPicture> small(pictures.begin() + static_cast<ptrdiff_t>(first_pictures),
                                        pictures.end());
    // Pictures were collected in coded order, while both references are in display order. The
    // indexes are computed from the new-size pictures alone, so that they count from 0 as the
    // references do.
    const auto shown = display_indexes(small);
    for (size_t coded = 0; coded < small.size(); ++coded) {
        // One scaled picture is 352 * 288 * 3 / 2 = 152064 bytes, so the one shown at index 2 is
        // compared from byte 304128.
        const size_t size = scaled[coded].size();
        EXPECT_TRUE(std::equal(scaled[coded].begin(), scaled[coded].end(),
                               scaled_all.begin() + static_cast<ptrdiff_t>(shown[coded] * size)))
            << "scaled picture " << shown[coded];
        EXPECT_TRUE(small[coded].picture == own_size[shown[coded]])
            << "picture " << shown[coded] << " at its own size";
    }
}

}  // namespace
}  // namespace trovix::test
