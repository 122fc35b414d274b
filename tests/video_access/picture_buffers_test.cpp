// The geometry of the output FourCCs, black pictures and the two buffer sets, without a file.
#include <gtest/gtest.h>

#include "tests/video_access/internal_instance.h"

namespace trovix::test {
namespace {

// A format and picture size, followed by the geometry expected for them. `size` covers all planes
// together, and the chroma fields are 0 for packed formats.
struct GeometryCase {
    uint32_t fourcc;
    uint32_t width, height;
    int32_t stride, chroma_stride, chroma_rows;
    size_t size;
};

TEST(PictureGeometry, OfEachFormatAndOddSizes) {
    // Packed rows are padded to a multiple of four bytes: 719 pixels of BGR3 take 2157 bytes and
    // get 2160, and a single R555 pixel takes 2 and gets 4. YUY2 stores pixels in pairs, so a
    // width of 5 takes three pairs, 12 bytes.
    const GeometryCase cases[] = {
        {FOURCC_I420, 720, 576, 720, 360, 288, 720 * 576 * 3 / 2},
        // Chroma planes of odd sizes round up, so that the last column and row have theirs.
        {FOURCC_YV12, 5, 3, 5, 3, 2, 5 * 3 + 2 * 3 * 2},
        {FOURCC_YUY2, 5, 2, 12, 0, 0, 24},
        {FOURCC_UYVY, 6, 2, 12, 0, 0, 24},
        {FOURCC_VUYA, 3, 2, 12, 0, 0, 24},
        {FOURCC_BGRA, 3, 2, 12, 0, 0, 24},
        {FOURCC_BGR3, 719, 2, 2160, 0, 0, 4320},
        {FOURCC_R565, 719, 2, 1440, 0, 0, 2880},
        {FOURCC_R555, 1, 1, 4, 0, 0, 4},
    };
    for (const GeometryCase& c : cases) {
        const auto geometry = picture_geometry(c.fourcc, c.width, c.height);
        // The result is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(geometry) << c.fourcc;
        EXPECT_EQ(geometry->stride, c.stride) << c.fourcc;
        EXPECT_EQ(geometry->chroma_stride, c.chroma_stride) << c.fourcc;
        EXPECT_EQ(geometry->chroma_rows, c.chroma_rows) << c.fourcc;
        EXPECT_EQ(geometry->size, c.size) << c.fourcc;
    }
}

TEST(PictureGeometry, RefusesOtherFourccsAndSizesBeyondThirtyTwoBitStrides) {
    EXPECT_FALSE(picture_geometry(TROVIX_FOURCC('N', 'V', '1', '2'), 16, 16));
    EXPECT_FALSE(picture_geometry(FOURCC_BGRA, 0, 16));
    // 0x40000000 pixels of 4 bytes make a row of 2^32 bytes, more than a 32-bit stride can hold.
    EXPECT_FALSE(picture_geometry(FOURCC_BGRA, 0x40000000, 1));
    // Here the stride of 262140 bytes would fit, but 65535 such rows come to about 17 billion
    // bytes, so the total size is bounded too.
    EXPECT_FALSE(picture_geometry(FOURCC_BGRA, 0xFFFF, 0xFFFF));
}

TEST(BlankPicture, FillsEveryRowOfEachPlaneAndNothingBeyond) {
    // A planar frame of odd height: its chroma planes have (3 + 1) / 2 rows, each of them filled.
    const auto geometry = picture_geometry(FOURCC_I420, 5, 3);
    // The extra byte at the end is a guard: it must still be 0xEE after the fill.
    std::vector<uint8_t> memory(geometry->size + 1, 0xEE);
    const Planes planes = geometry->planes_of(memory.data());
    frame_desc frame{.width = 5, .height = 3, .fourcc = FOURCC_I420};
    for (int plane = 0; plane < 3; ++plane) frame.planes[plane] = planes[plane];
    frame.strides[0] = geometry->stride;
    frame.strides[1] = frame.strides[2] = geometry->chroma_stride;
    blank_picture(frame);
    // The 15 luma bytes come first, then two chroma planes of 3 * 2 bytes, which end at 27. Black
    // is 16 in luma and 128 in chroma.
    const std::vector<uint8_t> luma(memory.begin(), memory.begin() + 15);
    const std::vector<uint8_t> chroma(memory.begin() + 15, memory.begin() + 27);
    EXPECT_EQ(luma, std::vector<uint8_t>(15, 16));
    EXPECT_EQ(chroma, std::vector<uint8_t>(12, 128));
    EXPECT_EQ(memory.back(), 0xEE);

    struct PackedCase {
        uint32_t fourcc;
        std::vector<uint8_t> pixel_bytes;  ///< The first four bytes of a black row.
    };
    // The same black in each format's byte order: 0x10 where luma lies and 0x80 where chroma lies.
    // The fourth byte of VUYA, its alpha, is 0, as are all four of BGRA.
    const PackedCase packed[] = {{FOURCC_YUY2, {0x10, 0x80, 0x10, 0x80}},
                                 {FOURCC_UYVY, {0x80, 0x10, 0x80, 0x10}},
                                 {FOURCC_VUYA, {0x80, 0x80, 0x10, 0x00}},
                                 {FOURCC_BGRA, {0, 0, 0, 0}}};
    for (const PackedCase& c : packed) {
        // Two rows of 16 bytes and a guard byte. Four pixels fill such a row in the 4-byte formats
        // but only 8 bytes of it in YUY2 and UYVY, so just the start of each row is compared.
        std::vector<uint8_t> rows(2 * 16 + 1, 0xEE);
        // Bottom-up: the plane pointer is the last row, and the stride goes back.
        frame_desc bottom_up{.width = 4, .height = 2, .fourcc = c.fourcc};
        bottom_up.planes[0] = rows.data() + 16;
        bottom_up.strides[0] = -16;
        blank_picture(bottom_up);
        EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), c.pixel_bytes) << c.fourcc;
        EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 16, rows.begin() + 20), c.pixel_bytes) << c.fourcc;
        EXPECT_EQ(rows.back(), 0xEE) << c.fourcc;

        // A wide row is black from its first byte to its last, and the row after it is not touched.
        const auto wide = picture_geometry(c.fourcc, 37, 3);
        ASSERT_TRUE(wide) << c.fourcc;
        const size_t row_bytes = size_t(wide->stride);
        // One row more than the picture needs, to show a fill that runs past the last row.
        std::vector<uint8_t> block(wide->size + row_bytes, 0xEE);
        frame_desc top_down{.width = 37, .height = 3, .fourcc = c.fourcc};
        top_down.planes[0] = block.data();
        top_down.strides[0] = wide->stride;
        blank_picture(top_down);
        std::vector<uint8_t> black;
        // Strides are multiples of four, so the pattern starts afresh at each row and the whole
        // picture can be compared as one run, padding included: YUY2 uses 74 of its 76 bytes per
        // row.
        while (black.size() < wide->size)
            black.insert(black.end(), c.pixel_bytes.begin(), c.pixel_bytes.end());
        black.resize(wide->size);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + wide->size), black) << c.fourcc;
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + wide->size, block.end()),
                  std::vector<uint8_t>(row_bytes, 0xEE))
            << c.fourcc;
    }
}

TEST(PictureBuffers, RowOrderOfTheDecodersFrameFollowsFormatAndFlip) {
    struct Case {
        uint32_t fourcc;
        bool flip;
        bool bottom_up;
    };
    // BGRA lies bottom-up unless flipped, and the YUV formats top-down unless flipped, so `flip`
    // reverses the order in either case.
    const Case cases[] = {{FOURCC_BGRA, false, true},  {FOURCC_BGRA, true, false},
                          {FOURCC_YUY2, false, false}, {FOURCC_YUY2, true, true},
                          {FOURCC_I420, false, false}, {FOURCC_I420, true, true}};
    for (const Case& c : cases) {
        BareInstance instance;
        mpegInInfo& info = instance.info();
        info.width = 6;
        info.height = 4;
        info.output_fourcc = c.fourcc;
        info.flip = c.flip;
        ASSERT_EQ(alloc_picture_buffers(info), kOk) << testing::PrintToString(instance.errors());
        const PictureBuffers& buffers = instance.video().buffers;
        const frame_desc& frame = buffers.decoder_frame;
        const Planes& set = buffers.sets[buffers.decode_set];
        const int32_t stride = buffers.geometry->stride;
        EXPECT_EQ(frame.strides[0], c.bottom_up ? -stride : stride) << c.fourcc << c.flip;
        // Bottom-up, the frame starts at the last of the 4 rows, 3 strides into the set, and steps
        // back from there.
        EXPECT_EQ(frame.planes[0], c.bottom_up ? set[0] + 3 * stride : set[0]) << c.fourcc << c.flip;
        // Before any picture is decoded, what is shown is black, never what the memory held.
        EXPECT_EQ(info.packed_plane[0], c.fourcc == FOURCC_BGRA ? 0 : 16) << c.fourcc;
        // `frame` is a reference and shows the new set after the flip, so the old pointer has to
        // be copied first.
        const uint8_t* before = frame.planes[0];
        flip_picture_buffers(info);
        EXPECT_NE(buffers.decoder_frame.planes[0], before) << "the other set";
    }
}

TEST(PictureBuffers, ABlackPictureGoesIntoTheSetThatDoesNotHoldTheHeldOne) {
    BareInstance instance;
    mpegInInfo& info = instance.info();
    info.width = 4;
    info.height = 2;
    info.output_fourcc = FOURCC_I420;
    ASSERT_EQ(alloc_picture_buffers(info), kOk);
    PictureBuffers& buffers = instance.video().buffers;
    // Set 0 is made the displayed one by hand, and its 4 x 2 luma bytes get 200, a value that a
    // black fill would overwrite with 16.
    buffers.display_set = 0;
    std::fill_n(buffers.sets[0][0], 8, 200);
    // With no frame given, a black picture is put out. It has to land in set 1, and the mark in
    // set 0 has to survive.
    output_picture(info, nullptr);
    EXPECT_EQ(info.planes[0], buffers.sets[1][0]);
    EXPECT_EQ(buffers.sets[0][0][0], 200);
}

TEST(PictureBuffers, RefuseAnUnknownFourcc) {
    BareInstance instance;
    // The size is a valid one, so that the FourCC is the only ground for refusal.
    instance.info().width = 16;
    instance.info().height = 16;
    instance.info().output_fourcc = TROVIX_FOURCC('N', 'V', '1', '2');
    EXPECT_EQ(alloc_picture_buffers(instance.info()), kFailed);
    // The first character is the lowest byte, so 'N', 'V', '1', '2' (0x4E, 0x56, 0x31, 0x32)
    // prints in reverse. Comparing the whole list also shows that nothing else was reported.
    EXPECT_EQ(instance.errors(), std::vector<std::string>{"Unsupported fourcc type: 0x3231564E"});
}

}  // namespace
}  // namespace trovix::test
