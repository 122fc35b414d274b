// Damaged, cut and made-up units: every offer of bytes is taken and every unit ends, nothing is read or
// written outside its buffers (the sanitizer builds tell), and a later sound unit still decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>

#include "tests/modules_subpicture/dvd_unit_builder.h"
#include "tests/modules_subpicture/media_reference.h"
#include "tests/modules_subpicture/subpicture_module.h"

namespace trovix::test {
namespace {

/// A picture of the DVD size that anything may be drawn into.
struct DvdPicture {
    // Sized for the larger of the two layouts: BGRA takes all 720 * 576 * 4 = 1658880 bytes, I420
    // only the first 622080 of them.
    Bytes bytes = Bytes(720 * 576 * 4, 0x55);
    // The luma of I420 ends at 414720 and a chroma plane has 360 * 288 = 103680 bytes, so the
    // second one starts at 518400, which is 5/4 of the luma size. Planes 1 and 2 are filled in for
    // BGRA too, where they lie inside plane 0.
    frame_desc describe(uint32_t fourcc) {
        frame_desc frame{.width = 720, .height = 576, .fourcc = fourcc};
        frame.planes[0] = bytes.data();
        frame.strides[0] = fourcc == FOURCC_I420 ? 720 : 720 * 4;
        frame.planes[1] = bytes.data() + 720 * 576;
        frame.planes[2] = bytes.data() + 720 * 576 * 5 / 4;
        frame.strides[1] = frame.strides[2] = 360;
        return frame;
    }
};

/// Offers the bytes as the importer does, in pieces of random sizes, and shows each time a unit ends.
/// Answers the number of units that ended.
size_t feed_stream(const SubpictureDecoder& decoder, const Bytes& bytes, std::mt19937& random,
                   DvdPicture& picture) {
    size_t at = 0, units = 0;
    int64_t time = 0;
    while (at < bytes.size()) {
        time += 27000000 / 25;
        decoder.command(SUBPICTURE_SET_PACKET_TIME, &time, sizeof time);
        const size_t piece = std::uniform_int_distribution<size_t>(1, 300)(random);
        const size_t offered = std::min(piece, bytes.size() - at);
        const uint32_t taken = decoder.copy(bytes.data() + at, offered);
        EXPECT_GE(taken, 1u);
        EXPECT_LE(taken, offered);
        // A failed EXPECT does not leave the function, so without this return a decoder that takes
        // nothing would keep the loop going for ever.
        if (taken == 0) return units;
        at += taken;
        if (!(decoder.status() & DECODER_OUTPUT_READY)) continue;
        ++units;
        decoder.set_render_time(time + 27000000);
        EXPECT_EQ(decoder.render(picture.describe(units % 2 ? FOURCC_I420 : FOURCC_BGRA)), 0u);
        decoder.shown();
    }
    // The empty offer marks the end of the input, so that a unit left incomplete does not run into
    // the next bytes fed to the same decoder. Such a unit is not counted.
    decoder.copy(nullptr, 0);
    return units;
}

// The first two bytes of a unit hold its whole size, high byte first: 54 bytes give 0x00, 0x36. A
// case that changes the length calls this so that the size word still agrees with the bytes.
Bytes with_size(Bytes unit) {
    unit[0] = uint8_t(unit.size() >> 8);
    unit[1] = uint8_t(unit.size());
    return unit;
}

// Each of the 9 rows of 30 equal pixels takes 2 bytes, so the control sequences begin at 4 + 18 =
// 22, the stop sequence at 46, and the unit has 52 bytes. The cases below patch copies of it at
// offsets that follow the order in which build_dvd_unit writes its commands.
const Bytes& sound_unit() {
    static const Bytes unit = build_dvd_unit({.x = 8, .y = 8, .width = 30, .height = 9, .stop_delay = 40});
    return unit;
}

struct DamagedUnit {
    // Also becomes the name of the test, so two entries must still differ once their spaces are
    // underscores.
    const char* name;
    std::function<Bytes()> make;
    bool damaged;  ///< Else it decodes, showing what it can.
};

const DamagedUnit kDamagedUnits[] = {
    {"a size of 0",
     [] {
         return Bytes{0, 0};
     },
     true},
    {"a size of 3",
     [] {
         return Bytes{0, 3, 0};
     },
     true},
    {"control sequences beyond the unit",
     [] {
         Bytes unit = sound_unit();
         // The offset of the control sequences becomes 52, the first one past the end.
         unit[2] = uint8_t(unit.size() >> 8), unit[3] = uint8_t(unit.size());
         return unit;
     },
     true},
    {"control sequences in its header",
     [] {
         Bytes unit = sound_unit();
         unit[2] = 0, unit[3] = 2;
         return unit;
     },
     true},
    {"a colour command cut by the end",
     [] {
         Bytes unit = sound_unit();
         const size_t first = size_t(unit[2] << 8 | unit[3]);
         unit.resize(first + 4 + 2);  // start, then the colour command without its bytes
         // The sequence links to itself, which ends the chain; its old link to 46 would lie beyond
         // the 28 bytes that are left.
         unit[first + 2] = uint8_t(first >> 8), unit[first + 3] = uint8_t(first);
         return with_size(unit);
     },
     true},
    {"a colour and contrast change longer than the unit",
     [] {
         Bytes unit = sound_unit();
         const size_t first = size_t(unit[2] << 8 | unit[3]);
         // Goes in behind the delay and the link, so it is the first command of the sequence. Its
         // length word says 0xFFF0 = 65520 bytes.
         unit.insert(unit.begin() + ptrdiff_t(first) + 4, {0x07, 0xFF, 0xF0});
         unit.resize(unit.size() - 1);
         return with_size(unit);
     },
     true},
    {"an area of 4096 by 4096 pixels",
     [] {
         Bytes unit = sound_unit();
         // Steps over the delay and link (4), the start (1), the colours (3), the contrast (3) and
         // the command byte of the area (1): 22 + 12 = 34.
         const size_t area = size_t(unit[2] << 8 | unit[3]) + 4 + 1 + 3 + 3 + 1;
         // Three bytes hold two 12-bit numbers, here 0x000 and 0xFFF: columns 0 to 4095, and the
         // same for the rows.
         for (size_t i = 0; i < 6; ++i) unit[area + i] = Bytes{0x00, 0x0F, 0xFF, 0x00, 0x0F, 0xFF}[i];
         return unit;
     },
     true},
    {"a chain of control sequences that goes back",
     [] {
         Bytes unit = sound_unit();
         const size_t last = unit.size() - 6;
         // The stop sequence at 46 now links to offset 4, where the pixel data begins.
         unit[last + 2] = 0, unit[last + 3] = 4;
         return unit;
     },
     false},
    {"field offsets beyond the unit",
     [] {
         Bytes unit = sound_unit();
         const size_t offsets = size_t(unit[2] << 8 | unit[3]) + 4 + 1 + 3 + 3 + 7 + 1;
         // Only the high bytes change: the top field's offset 4 becomes 0xFF04 = 65284, the bottom
         // field's 14 becomes 0xFF0E = 65294.
         unit[offsets] = 0xFF, unit[offsets + 2] = 0xFF;
         return unit;
     },
     false},
    {"an unknown command",
     [] {
         Bytes unit = sound_unit();
         unit[size_t(unit[2] << 8 | unit[3]) + 4 + 1] = 0x42;
         return unit;
     },
     false},
};

class DamagedDvdUnits : public testing::TestWithParam<DamagedUnit> {};

TEST_P(DamagedDvdUnits, EndAndLeaveTheNextUnitSound) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    const Bytes unit = GetParam().make();
    // One decoder serves all three rounds, so the later rounds also offer the damaged unit after a
    // sound one, with a time that goes back from 54000000 to 27000000.
    for (const size_t piece : {size_t{1}, size_t{5}, SIZE_MAX}) {
        const uint32_t status = decoder.feed({unit, 27000000}, piece);
        EXPECT_NE(status & DECODER_OUTPUT_READY, 0u) << "the unit ends";
        EXPECT_EQ((status & SUBPICTURE_STATUS_DAMAGED) != 0, GetParam().damaged);
        DvdPicture picture;
        decoder.set_render_time(27000000);
        EXPECT_EQ(decoder.render(picture.describe(FOURCC_I420)), 0u);
        if (GetParam().damaged) {
            EXPECT_FALSE(decoder.shown().shown()) << "a damaged unit shows nothing";
        }
        // Compared as a whole and not by one bit, so the damaged flag of the unit before must be
        // gone.
        EXPECT_EQ(decoder.feed({sound_unit(), 54000000}), uint32_t{DECODER_OUTPUT_READY});
        const ShownRecord shown = decoder.shown_at(54000000);
        ASSERT_EQ(shown.rects.size(), 1u);
        EXPECT_EQ(shown.rects[0].width, 30u);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, DamagedDvdUnits, testing::ValuesIn(kDamagedUnits),
                         [](const testing::TestParamInfo<DamagedUnit>& param) {
                             // GoogleTest takes only letters, digits and underscores here: "a size
                             // of 0" becomes "a_size_of_0".
                             std::string name = param.param.name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

TEST(CutDvdUnits, AUnitCutByTheEndOfInputIsDroppedAndTheNextDecodes) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    const Bytes& unit = sound_unit();
    // The cuts fall after 1, 8, 15 and so on up to 50 of the 52 bytes: inside the size word, the
    // pixel data and the control sequences.
    for (size_t cut = 1; cut < unit.size(); cut += 7) {
        EXPECT_EQ(decoder.copy(unit.data(), cut), cut);
        EXPECT_EQ(decoder.status() & DECODER_OUTPUT_READY, 0u);
        EXPECT_EQ(decoder.copy(nullptr, 0), 0u);
        // Were the cut bytes still held, the start of this unit would be taken for the rest of the
        // cut one.
        EXPECT_EQ(decoder.feed({unit, int64_t(cut) * 1000}), uint32_t{DECODER_OUTPUT_READY});
        EXPECT_TRUE(decoder.shown_at(int64_t(cut) * 1000).shown());
    }
}

TEST(MadeUpUnits, RandomBytesEndInUnitsOfEveryKind) {
    const uint32_t kinds[] = {STREAM_DVD_SUBPICTURE, STREAM_TELETEXT,  STREAM_TEXT_UTF8,
                              STREAM_TEXT_SSA,       STREAM_TEXT_ASS,  STREAM_DVB_SUBTITLE,
                              STREAM_HDMV_SUBTITLE,  STREAM_TIMED_TEXT};
    std::mt19937 random(7);
    Bytes noise(64 * 1024);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    // Runs of the bytes that begin units and segments, so that the decoders get past their first checks.
    for (size_t at = 0; at + 8 < noise.size(); at += 97)
        noise[at] = 0x0F, noise[at + 1] = uint8_t(0x10 + at % 7);
    DvdPicture picture;
    {
        const SubpicModule module;
        EXPECT_GT(feed_stream(module.open(), noise, random, picture), 0u);
    }
    const SubtitleModule module;
    for (const uint32_t kind : kinds) {
        SCOPED_TRACE(testing::Message() << "stream type " << kind);
        StreamFormat format(kind);
        const SubpictureDecoder decoder = module.open(format.get());
        EXPECT_GT(feed_stream(decoder, noise, random, picture), 0u);
    }
}

TEST(MadeUpUnits, ChangedBytesOfRealUnitsDecodeSafely) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    std::mt19937 random(11);
    DvdPicture picture;
    for (int round = 0; round < 300; ++round) {
        // A fresh copy each round, so changes do not pile up in the track.
        Bytes unit = track.units[size_t(round) % track.units.size()].bytes;
        const int changes = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < changes; ++i) {
            unit[std::uniform_int_distribution<size_t>(0, unit.size() - 1)(random)] = uint8_t(random());
        }
        // The count is not checked: a changed size word can ask for more bytes than the unit has,
        // and then no unit ends before the input does.
        feed_stream(decoder, unit, random, picture);
    }
}

}  // namespace
}  // namespace trovix::test
