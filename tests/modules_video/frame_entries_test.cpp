// qv_mjpg_vdec and the three DV modules through their whole-frame entries, against ffmpeg's decoding.
#include <gtest/gtest.h>

#include "tests/modules_video/other_decoders.h"

namespace trovix::test {
namespace {

/// The frames of a stream of JPEG images, each from its SOI to the next.
std::vector<Bytes> jpeg_images(const Bytes& stream) {
    // Three bytes are matched, SOI and the 0xFF of the marker behind it. Bytes before the first
    // match belong to no image.
    std::vector<size_t> starts = find_all(stream, {0xFF, 0xD8, 0xFF});
    // The end of the stream stands as one more start, so the last image ends there without a case
    // of its own. A stream without an SOI leaves just this entry, the loop below does not run and
    // the result is empty.
    starts.push_back(stream.size());
    std::vector<Bytes> images;
    for (size_t index = 0; index + 1 < starts.size(); ++index) {
        images.emplace_back(stream.begin() + ptrdiff_t(starts[index]),
                            stream.begin() + ptrdiff_t(starts[index + 1]));
    }
    return images;
}

class MotionJpeg : public testing::Test {
protected:
    // Stride, width and height come from the picture, but the FourCC is passed on its own: a test
    // can ask for a format other than the one the picture's memory was laid out for. The module's
    // result is returned unchanged, for the caller to compare.
    int32_t decompress(const Bytes& image, Picture& picture, uint32_t fourcc = FOURCC_I420) const {
        return decompress_(image.data(), static_cast<uint32_t>(image.size()), picture.bytes.data(),
                           picture.stride(), picture.width, picture.height, 0, fourcc, nullptr, nullptr);
    }

    // Declared before decompress_, whose initializer looks up the entry in it: members are
    // initialized in the order of their declaration.
    LoadedModule module_{"mjpg_vdec"};
    mjpg_decompress_fn decompress_ =
        reinterpret_cast<mjpg_decompress_fn>(module_.entry("DecompressBuffer_MJPG"));
};

TEST_F(MotionJpeg, EveryImageEqualsFfmpegsPlanes) {
    ASSERT_TRUE(decompress_);
    const std::string path = fixture("decode_mjpeg.mjpeg");
    const auto images = jpeg_images(read_file(path));
    // The full-range planes as they are: I420 takes them without a conversion.
    const Bytes all = ffmpeg_output(path, "-f rawvideo -pix_fmt yuvj420p");
    // Luma of 320 * 240 = 76,800 bytes and two chroma planes of 19,200 each: 115,200 bytes a
    // picture.
    const size_t size = 320 * 240 * 3 / 2;
    // Checked before the loop because index * size reaches into ffmpeg's output: with equal counts
    // the last picture still ends inside it.
    ASSERT_EQ(images.size(), all.size() / size);
    for (size_t index = 0; index < images.size(); ++index) {
        Picture picture(FOURCC_I420, 320, 240);
        ASSERT_EQ(decompress(images[index], picture), MJPG_DECOMPRESSED) << index;
        // One run of bytes over the whole buffer, so the planes have to lie in it as in rawvideo:
        // Y, U, V, with no padding behind the rows.
        EXPECT_TRUE(
            std::equal(picture.bytes.begin(), picture.bytes.end(), all.begin() + ptrdiff_t(index * size)))
            << index;
    }
}

TEST_F(MotionJpeg, ImagesCutShortDamagedOrForeignAreRefusedAndNothingIsWritten) {
    const Bytes image = jpeg_images(read_file(fixture("decode_mjpeg.mjpeg"))).at(0);
    // Changes a copy, so the cases do not build on each other and the image stays whole for the
    // last check of the test.
    const auto with = [&](auto change) {
        Bytes changed = image;
        change(changed);
        return changed;
    };
    // The marker's two bytes are at offsets 2 and 3, its big-endian length at 4 and 5. The length
    // counts its own two bytes, so 2 is the least that can be right and 1 and 0 are impossible. A
    // high byte of 0xFF declares at least 65,280 bytes.
    const size_t first_segment = 2;  // Behind SOI.
    struct Case {
        const char* name;
        Bytes image;
        uint32_t fourcc = FOURCC_I420;
    };
    const Case cases[] = {
        {"cut in the scan", Bytes(image.begin(), image.begin() + ptrdiff_t(image.size() / 2))},
        {"without EOI", Bytes(image.begin(), image.end() - 2)},
        {"a segment length of 1",
         with([&](Bytes& bytes) { bytes[first_segment + 2] = 0, bytes[first_segment + 3] = 1; })},
        {"a segment length of 0",
         with([&](Bytes& bytes) { bytes[first_segment + 2] = 0, bytes[first_segment + 3] = 0; })},
        {"a segment longer than the image", with([&](Bytes& bytes) { bytes[first_segment + 2] = 0xFF; })},
        {"no SOI", Bytes(image.begin() + 2, image.end())},
        {"only SOI and EOI", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"nothing", Bytes{}},
        {"an unknown FourCC", image, TROVIX_FOURCC('N', 'V', '1', '2')},
    };
    for (const Case& one : cases) {
        Picture picture(FOURCC_I420, 320, 240);
        // A refusal has to come before the first write: the picture is compared with this copy
        // after the call, besides the result.
        const Bytes untouched = picture.bytes;
        EXPECT_NE(decompress(one.image, picture, one.fourcc), MJPG_DECOMPRESSED) << one.name;
        EXPECT_EQ(picture.bytes, untouched) << one.name;
    }
    Picture picture(FOURCC_I420, 320, 240);
    // A size of 100 goes with the null pointer, so it is the pointer that has to be refused and
    // not an empty image.
    EXPECT_NE(
        decompress_(nullptr, 100, picture.bytes.data(), 320, 320, 240, 0, FOURCC_I420, nullptr, nullptr), 0);
    EXPECT_NE(decompress_(image.data(), uint32_t(image.size()), nullptr, 320, 320, 240, 0, FOURCC_I420,
                          nullptr, nullptr),
              0);
    // Shows that the cases above failed by what was changed in them, and that the refusals left
    // the entry usable.
    EXPECT_EQ(decompress(image, picture), MJPG_DECOMPRESSED) << "the image itself is whole";
}

// The streams below fill the fields by position, so their order counts. The FourCC is both the
// format asked of the module and that of ffmpeg's reference; kind is what DVGetInfoEx has to write
// to its last argument.
struct DvCase {
    const char* fixture;
    uint32_t frame_size, width, height, numerator, denominator, scan_type, kind;
    uint32_t fourcc;
};

// GoogleTest prints the parameter of a failed test with this; otherwise it would show the bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const DvCase& dv) { return out << dv.fixture; }

const DvCase kDvStreams[] = {
    {"decode_dv25_pal.dv", 144'000, 720, 576, 25, 1, DV_SCAN_BOTTOM_FIELD_FIRST, 1, FOURCC_I420},
    // ffmpeg marks its 4:1:1 frames with the DVCPRO application identifiers.
    {"decode_dv25_ntsc.dv", 120'000, 720, 480, 30'000, 1001, DV_SCAN_BOTTOM_FIELD_FIRST, 2, FOURCC_YUY2},
    {"decode_dv50.dv", 288'000, 720, 576, 25, 1, DV_SCAN_BOTTOM_FIELD_FIRST, 3, FOURCC_YUY2},
    {"decode_dv100_1080i.dv", 576'000, 1920, 1080, 25, 1, DV_SCAN_TOP_FIELD_FIRST, 5, FOURCC_YUY2},
    {"decode_dv100_720p.dv", 288'000, 1280, 720, 50, 1, DV_SCAN_PROGRESSIVE, 4, FOURCC_UYVY},
};

/// One of the DV modules with its four entries.
struct DvModule {
    // The module is loaded before the body runs, since the entries are looked up in it. Function
    // pointers are good only while their library is loaded, so both live in one object. Fields of
    // the struct that are not set here stay null.
    explicit DvModule(const char* base_name) : module(base_name) {
        entries.DVNewDec = reinterpret_cast<decltype(entries.DVNewDec)>(module.entry("DVNewDec"));
        entries.DVDoneDec = reinterpret_cast<decltype(entries.DVDoneDec)>(module.entry("DVDoneDec"));
        entries.DVDecompressBuffer =
            reinterpret_cast<decltype(entries.DVDecompressBuffer)>(module.entry("DVDecompressBuffer"));
        entries.DVGetInfoEx = reinterpret_cast<decltype(entries.DVGetInfoEx)>(module.entry("DVGetInfoEx"));
    }
    LoadedModule module;
    dv_dec_struct entries{};
};

class DvDecoding : public testing::TestWithParam<DvCase> {};

TEST_P(DvDecoding, TheInformationIsThatOfTheFrame) {
    const DvCase& dv = GetParam();
    const Bytes stream = read_file(fixture(dv.fixture));
    const DvModule module("dv100_vdec");
    dv_frame_info info{};
    dv_extended_info extended{};
    uint32_t word = 0;
    ASSERT_EQ(module.entries.DVGetInfoEx(stream.data(), dv.frame_size, &info, &extended, &word), 0);
    EXPECT_EQ(info.frame_size, dv.frame_size);
    // A whole number of frames: the decoding test steps through the stream by this size.
    EXPECT_EQ(stream.size() % info.frame_size, 0u);
    EXPECT_EQ(info.width, dv.width);
    EXPECT_EQ(info.height, dv.height);
    EXPECT_EQ(info.frame_rate_numerator, dv.numerator);
    EXPECT_EQ(info.frame_rate_denominator, dv.denominator);
    EXPECT_EQ(info.scan_type, dv.scan_type);
    EXPECT_EQ(word, dv.kind);
    // The video packs of the first DIF sequence end at byte 473: less is refused, never read past.
    for (const uint32_t short_size : {0u, 80u, 448u, 472u}) {
        // A copy of exactly the size told, so that a read past it leaves the allocation, where a
        // memory checker sees it. 472 is one byte below the limit.
        const Bytes head(stream.begin(), stream.begin() + short_size);
        EXPECT_EQ(module.entries.DVGetInfoEx(head.data(), short_size, &info, &extended, &word), 1)
            << short_size;
    }
    const Bytes head(stream.begin(), stream.begin() + 473);
    // 473 bytes are enough although the frame is not whole, and the two last outputs may be null.
    EXPECT_EQ(module.entries.DVGetInfoEx(head.data(), 473, &info, nullptr, nullptr), 0);
}

TEST_P(DvDecoding, EveryFrameEqualsFfmpegsInEachModuleThatTakesItsSize) {
    const DvCase& dv = GetParam();
    const std::string path = fixture(dv.fixture);
    const Bytes stream = read_file(path);
    const auto reference = ffmpeg_pictures(path, dv.fourcc, dv.width, dv.height);
    ASSERT_EQ(reference.size(), stream.size() / dv.frame_size);
    // Each name comes with the largest frame the module takes. The limit is one of bytes, not of
    // format: the 1280x720 stream with its frames of 288,000 bytes is decoded by dv50_vdec too,
    // while frames of 576,000 are left to dv100_vdec.
    for (const auto& [name, largest] : {std::pair{"dv_vdec", 144'000u}, std::pair{"dv50_vdec", 288'000u},
                                        std::pair{"dv100_vdec", 576'000u}}) {
        const DvModule module(name);
        // One decoder takes all frames of the stream in turn, but each goes to a new picture, so
        // nothing of the frame before can hide a missing write.
        void* decoder = module.entries.DVNewDec();
        ASSERT_TRUE(decoder) << name;
        for (size_t index = 0; index < reference.size(); ++index) {
            Picture picture(dv.fourcc, dv.width, dv.height);
            const Bytes untouched = picture.bytes;
            const int32_t result = module.entries.DVDecompressBuffer(
                decoder, stream.data() + index * dv.frame_size, dv.frame_size, picture.bytes.data(),
                picture.stride(), dv.width, dv.height, 0, dv.fourcc, 0, nullptr);
            if (dv.frame_size > largest) {
                EXPECT_EQ(result, 0) << name << " refuses a frame larger than it takes";
                EXPECT_EQ(picture.bytes, untouched);
                continue;
            }
            ASSERT_EQ(result, DV_DECOMPRESSED) << name << ", frame " << index;
            EXPECT_TRUE(picture == reference[index]) << name << ", frame " << index;
        }
        module.entries.DVDoneDec(decoder);
    }
}

TEST_P(DvDecoding, FramesCutShortOrForeignAreRefused) {
    const DvCase& dv = GetParam();
    const Bytes stream = read_file(fixture(dv.fixture));
    const DvModule module("dv100_vdec");
    void* decoder = module.entries.DVNewDec();
    // As long as a real frame, so the size cannot be the reason for the refusal.
    Bytes garbage(dv.frame_size, 0x5A);
    // The 480 bytes are six DIF blocks of 80. That is enough for DVGetInfoEx, which is content
    // with 473, but decompressing needs the frame in full.
    const struct {
        const char* name;
        const uint8_t* frame;
        uint32_t size;
    } cases[] = {
        {"one byte short", stream.data(), dv.frame_size - 1},
        {"only the header section", stream.data(), 480},
        {"no DIF header", garbage.data(), dv.frame_size},
        {"no frame", nullptr, dv.frame_size},
    };
    for (const auto& one : cases) {
        Picture picture(dv.fourcc, dv.width, dv.height);
        const Bytes untouched = picture.bytes;
        EXPECT_EQ(module.entries.DVDecompressBuffer(decoder, one.frame, one.size, picture.bytes.data(),
                                                    picture.stride(), dv.width, dv.height, 0, dv.fourcc, 0,
                                                    nullptr),
                  0)
            << one.name;
        EXPECT_EQ(picture.bytes, untouched) << one.name;
    }
    Picture picture(dv.fourcc, dv.width, dv.height);
    EXPECT_EQ(
        module.entries.DVDecompressBuffer(nullptr, stream.data(), dv.frame_size, picture.bytes.data(),
                                          picture.stride(), dv.width, dv.height, 0, dv.fourcc, 0, nullptr),
        0)
        << "no decoder";
    module.entries.DVDoneDec(decoder);
    // Passing no decoder has to be harmless; there is no result to check.
    module.entries.DVDoneDec(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Streams, DvDecoding, testing::ValuesIn(kDvStreams));

TEST(FrameEntryModules, AnswerTheirVersions) {
    for (const auto& [name, getter] :
         {std::pair{"mjpg_vdec", "MJPG_Decompress_GetAPIExt"}, std::pair{"dv_vdec", "DVDecGetAPIExt"},
          std::pair{"dv50_vdec", "DVDecGetAPIExt"}, std::pair{"dv100_vdec", "DVDecGetAPIExt"}}) {
        const LoadedModule module(name);
        // Two steps: the exported getter gives a function for the identifier, and that function
        // answers the query. Both pointers are checked before they are called.
        const auto get = reinterpret_cast<api_ext_getter_fn>(module.entry(getter));
        ASSERT_TRUE(get) << name;
        const auto query = reinterpret_cast<api_query_fn>(get(API_EXT_QUERY));
        ASSERT_TRUE(query) << name;
        // Zeroed, so that a short answer is ended by the bytes behind it. Only its first three
        // characters are compared.
        char text[API_ANSWER_BYTES] = {};
        ASSERT_EQ(query(API_QUERY_VERSION, text), 0);
        EXPECT_EQ(std::string(text).substr(0, 3), "11.") << name;
    }
}

}  // namespace
}  // namespace trovix::test
