// DVD subpictures made by spumux and by ffmpeg decode through both modules as FFmpeg decodes them: the
// same pixels, colours, position and display times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/modules_subpicture/dvd_unit_builder.h"
#include "tests/modules_subpicture/media_reference.h"
#include "tests/modules_subpicture/subpicture_module.h"

namespace trovix::test {
namespace {

// Times are in ticks of 27 MHz, so a picture at 25 per second lasts 1080000 ticks or 40 ms.
constexpr int64_t kTicksPerMs = 27000;
constexpr int64_t kFramePeriod = 27000000 / 25;

/// 16 colours that all differ, so that FFmpeg's colours tell which entry a unit chose.
uint32_t distinct_rgb(size_t entry) {
    // Each part stays within a byte up to entry 15, which gives 0xF01E69; entry 1 gives 0x10F007.
    // The red part alone already tells the entries apart.
    return uint32_t(entry * 16) << 16 | uint32_t(255 - entry * 15) << 8 | uint32_t(entry * 7);
}

// Sixteen numbers of six hex digits with commas between them, beginning "00ff00,10f007". The
// entries have to come in order, since expect_colours turns a colour back into its place in this
// list.
std::string ffmpeg_palette_option() {
    std::string text;
    for (size_t entry = 0; entry < 16; ++entry) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", distinct_rgb(entry));
        text += (entry ? "," : "") + std::string(hex);
    }
    return text;
}

/// Any palette will do for the module: the entry numbers are compared.
subpicture_palette some_palette() {
    subpicture_palette palette{};
    for (size_t entry = 0; entry < 16; ++entry) {
        // Bytes 1, 2 and 3 of an entry are Y, Cr and Cb, the order in which the container module's
        // test reads them back. Entry 3 gets 58, 131 and 125.
        palette.entries[entry][1] = static_cast<uint8_t>(16 + entry * 14);
        palette.entries[entry][2] = static_cast<uint8_t>(128 + entry);
        palette.entries[entry][3] = static_cast<uint8_t>(128 - entry);
    }
    return palette;
}

/// FFmpeg gives the smallest rectangle that holds every pixel that is not transparent.
ShownRect visible_part(const ShownRect& rect) {
    // The bounds start inside out, so that the first visible pixel sets all four. In a rectangle 4
    // wide without such a pixel, left stays 4 and right 0, and the empty result is returned below.
    uint32_t left = rect.width, right = 0, top = rect.height, bottom = 0;
    for (uint32_t y = 0; y < rect.height; ++y) {
        for (uint32_t x = 0; x < rect.width; ++x) {
            // A pixel is a code that picks one of the rectangle's colours, so what is transparent
            // depends on the alpha of its code. A code without a colour makes at() throw and the
            // test fail.
            if (rect.colours.at(rect.pixels[size_t{y} * rect.width + x]).alpha == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ShownRect part = rect;
    if (left > right) return {};
    // The part keeps its place on the picture: with x at 10 and visible columns 2 to 5 it starts
    // at 12 and is 4 wide, as both bounds are inclusive.
    part.x += static_cast<int32_t>(left);
    part.y += static_cast<int32_t>(top);
    part.width = right - left + 1;
    part.height = bottom - top + 1;
    part.pixels.clear();
    for (uint32_t y = top; y <= bottom; ++y) {
        const auto row = rect.pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * rect.width);
        part.pixels.insert(part.pixels.end(), row + left, row + right + 1);
    }
    return part;
}

enum class Colours {
    palette_entries,  ///< FFmpeg had the distinct palette; the module's entry numbers and alpha must match.
    exact             ///< Both had the stream's RGB palette; the colours must match.
};

// The index into both lists is the pixel code, 0 to 3. The ASSERTs leave only this helper, so the
// caller goes on after a failure here.
void expect_colours(const ShownRect& ours, const ReferenceRect& theirs, Colours colours) {
    ASSERT_EQ(ours.colours.size(), 4u);
    ASSERT_EQ(theirs.colours.size(), 4u);
    for (size_t code = 0; code < 4; ++code) {
        const subpicture_colour& colour = ours.colours[code];
        const uint32_t argb = theirs.colours[code];
        EXPECT_EQ(colour.alpha, argb >> 24) << "code " << code;
        // With exact colours a transparent code must match as well, as this branch comes before
        // the check of alpha.
        if (colours == Colours::exact) {
            EXPECT_EQ(uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | colour.blue,
                      argb & 0xFFFFFF);
            continue;
        }
        if (colour.alpha == 0) continue;  // FFmpeg may leave the colour of a transparent code unset
        // Turns the colour back into its entry number by a search. If no entry has it the search
        // stops at 16, one past the last entry, and the comparison shows the mismatch.
        size_t entry = 0;
        while (entry < 16 && distinct_rgb(entry) != (argb & 0xFFFFFF)) ++entry;
        EXPECT_EQ(colour.index, entry) << "code " << code;
    }
}

/// Each reference subtitle is shown from its start to its end, as FFmpeg has it to the millisecond, with its
/// pixels and colours; after its end nothing is.
void expect_as_reference(const SubpictureDecoder& decoder, const std::vector<ReferenceSubtitle>& reference,
                         Colours colours) {
    // Without this an empty reference would pass, as the loop would check nothing.
    ASSERT_FALSE(reference.empty());
    for (const ReferenceSubtitle& subtitle : reference) {
        SCOPED_TRACE(testing::Message() << "subtitle at " << subtitle.time);
        ASSERT_EQ(subtitle.rects.size(), 1u);
        // The reference counts in milliseconds from the time of the unit, the decoder in absolute
        // ticks.
        const int64_t start = subtitle.time + subtitle.start_ms * kTicksPerMs;
        const ShownRecord shown = decoder.shown_at(start + kTicksPerMs);  // FFmpeg's times are rounded down
        ASSERT_TRUE(shown.shown());
        // The division drops the part of a millisecond that FFmpeg drops too: a start 2715000
        // ticks after the unit is 100.55 ms and compares as 100. That is also why the question
        // above is asked one millisecond late, at 2727000.
        EXPECT_EQ((shown.start_time - subtitle.time) / kTicksPerMs, subtitle.start_ms);
        EXPECT_EQ((shown.end_time - subtitle.time) / kTicksPerMs, subtitle.end_ms);
        EXPECT_EQ((shown.flags & SUBPICTURE_FORCED) != 0, subtitle.forced);
        ASSERT_EQ(shown.rects.size(), 1u);
        // FFmpeg leaves the rectangle of a forced unit whole.
        const ShownRect ours = subtitle.forced ? shown.rects[0] : visible_part(shown.rects[0]);
        const ReferenceRect& theirs = subtitle.rects[0];
        EXPECT_EQ(ours.x, theirs.x);
        EXPECT_EQ(ours.y, theirs.y);
        EXPECT_EQ(ours.width, uint32_t(theirs.width));
        EXPECT_EQ(ours.height, uint32_t(theirs.height));
        EXPECT_TRUE(ours.pixels == theirs.pixels) << "the pixel codes differ";
        // The whole rectangle is passed, not the cut one: cutting changes no colours, but a
        // rectangle with nothing visible comes back from visible_part without them.
        expect_colours(shown.rects[0], theirs, colours);

        // The true end may lie up to a millisecond after end_ms, so the picture is sure to be
        // empty only from end_ms + 1 on. This needs a gap before the next subtitle.
        const ShownRecord after = decoder.shown_at(subtitle.time + (subtitle.end_ms + 1) * kTicksPerMs);
        EXPECT_FALSE(after.shown());
    }
}

// All units go in before anything is asked for, so the decoder has to keep the early ones: the
// callers then ask for the first subtitle after the last unit was fed.
void feed_all(const SubpictureDecoder& decoder, const SubtitleTrack& track, size_t piece) {
    for (const Unit& unit : track.units) {
        EXPECT_EQ(decoder.feed(unit, piece), uint32_t{DECODER_OUTPUT_READY}) << "a whole undamaged unit";
    }
}

TEST(DvdSubpictures, SpumuxUnitsDecodeInTheImportersModuleAsInFfmpeg) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const auto reference = reference_subtitles(track, {{"palette", ffmpeg_palette_option()}});
    ASSERT_EQ(reference.size(), 3u);
    const SubpicModule module;
    // Pieces of 1 byte split even the size word of a unit, and pieces of 7 end at changing places
    // within it. Each size gets a decoder of its own.
    for (const size_t piece : {size_t{1}, size_t{7}, SIZE_MAX}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        const SubpictureDecoder decoder = module.open();
        // FFmpeg had other colours than these, which does no harm: with palette_entries only the
        // entry numbers and the alpha are compared.
        decoder.set_palette(some_palette());
        feed_all(decoder, track, piece);
        expect_as_reference(decoder, reference, Colours::palette_entries);
    }
}

TEST(DvdSubpictures, SpumuxUnitsDecodeInTheContainerModuleWithThePaletteOfTheirDetails) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const auto reference = reference_subtitles(track, {{"palette", ffmpeg_palette_option()}});
    StreamFormat format(STREAM_DVD_SUBPICTURE);
    format.details.has_palette = 1;
    const subpicture_palette palette = some_palette();
    // Copies 16 entries of 4 bytes each as one run, so both sides need the same order of bytes
    // within an entry.
    std::copy_n(&palette.entries[0][0], 64, format.details.palette);
    const SubtitleModule module;
    const SubpictureDecoder decoder = module.open(format.get());
    feed_all(decoder, track, SIZE_MAX);
    // The colours are those of the palette of the details.
    const ShownRecord shown = decoder.shown_at(reference.at(0).time + kTicksPerMs);
    ASSERT_EQ(shown.rects.size(), 1u);
    // The index says which entry the unit chose, so a palette that was ignored or read in another
    // byte order shows here. expect_as_reference would not notice, as it compares no colour values
    // in this mode.
    for (const subpicture_colour& colour : shown.rects[0].colours) {
        EXPECT_EQ(colour.y, palette.entries[colour.index][1]);
        EXPECT_EQ(colour.cr, palette.entries[colour.index][2]);
        EXPECT_EQ(colour.cb, palette.entries[colour.index][3]);
    }
    expect_as_reference(decoder, reference, Colours::palette_entries);
}

TEST(DvdSubpictures, FfmpegUnitsInMatroskaTakeThePaletteOfTheirIdxText) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_ffmpeg.mkv"));
    // The palette comes from this text alone; neither side is given another, which is what lets
    // the colours be compared exactly.
    ASSERT_FALSE(track.extra_data.empty());
    const auto reference = reference_subtitles(track);
    ASSERT_EQ(reference.size(), 3u);
    StreamFormat format(STREAM_DVD_SUBPICTURE, track.extra_data);
    const SubtitleModule module;
    const SubpictureDecoder decoder = module.open(format.get());
    feed_all(decoder, track, SIZE_MAX);
    expect_as_reference(decoder, reference, Colours::exact);
}

/// As the importer does it: at each picture, one more unit when the picture's time has reached the reach.
TEST(DvdSubpictures, FedOneUnitAtATimeEachShowsOnThePicturesWithinItsTimes) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const auto reference = reference_subtitles(track, {{"palette", ffmpeg_palette_option()}});
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    EXPECT_EQ(decoder.reach(), INT64_MIN) << "a decoder without units wants one at once";
    size_t fed = 0;
    // Seven seconds of pictures, 175 in all, at the pace of 25 per second.
    for (int64_t time = 0; time < 7 * 27000000LL; time += kFramePeriod) {
        // At most one unit goes in per picture. After a feed the reach is the time of that unit,
        // so the next one is fed at the first picture at or after it, while the earlier unit may
        // still be on show.
        if (fed < track.units.size() && time >= decoder.reach()) {
            decoder.feed(track.units[fed]);
            EXPECT_EQ(decoder.reach(), track.units[fed].time);
            ++fed;
        }
        const ShownRecord shown = decoder.shown_at(time);
        // Takes only the times at which the subtitle is surely on: one millisecond after the
        // rounded start up to the rounded end.
        const auto within = std::ranges::find_if(reference, [&](const ReferenceSubtitle& subtitle) {
            return time >= subtitle.time + subtitle.start_ms * kTicksPerMs + kTicksPerMs &&
                   time < subtitle.time + subtitle.end_ms * kTicksPerMs;
        });
        if (within != reference.end()) {
            EXPECT_TRUE(shown.shown()) << "at " << time;
            // Compared to the tick, unlike in expect_as_reference, so this holds only for starts
            // that lie a whole number of milliseconds after their unit.
            EXPECT_EQ(shown.start_time, within->time + within->start_ms * kTicksPerMs / 1) << "at " << time;
        } else if (std::ranges::none_of(reference, [&](const ReferenceSubtitle& subtitle) {
                       // Pictures near a bound are left unjudged because the reference is rounded.
                       // With start_ms 0 and end_ms 2000 a picture must show from 1 ms to before
                       // 2000 ms, and must be empty before 0 and after 2001 ms.
                       const int64_t start = subtitle.time + subtitle.start_ms * kTicksPerMs;
                       return time >= start && time <= subtitle.time + (subtitle.end_ms + 1) * kTicksPerMs;
                   })) {
            EXPECT_FALSE(shown.shown()) << "at " << time;
        }
    }
    // A reach that stopped moving on would leave units unfed.
    EXPECT_EQ(fed, track.units.size());
}

TEST(DvdSubpictures, TheForcedOnlyOptionShowsTheForcedUnitAlone) {
    const SubtitleTrack track = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const auto reference = reference_subtitles(track);
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open(SUBPICTURE_OPTION_FORCED_ONLY);
    feed_all(decoder, track, SIZE_MAX);
    for (const ReferenceSubtitle& subtitle : reference) {
        const ShownRecord shown = decoder.shown_at(subtitle.time + (subtitle.start_ms + 1) * kTicksPerMs);
        EXPECT_EQ(shown.shown(), subtitle.forced);
        // The flag must also be clear in the record of a time at which nothing is shown.
        EXPECT_EQ(shown.shown(), (shown.flags & SUBPICTURE_FORCED) != 0);
    }
    // Makes sure that the file holds a forced unit; otherwise a decoder that shows nothing would
    // pass.
    EXPECT_EQ(std::ranges::count_if(reference, &ReferenceSubtitle::forced), 1);
}

TEST(DvdSubpictures, ResetForgetsTheUnitsAndKeepsThePalette) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    subpicture_palette palette = some_palette();
    // some_palette gives this entry a Y of 44, so 200 can only come from the palette set here.
    palette.entries[2][1] = 200;
    decoder.set_palette(palette);
    // Codes 1 to 3 all choose entry 2, and a layout without pixels is filled with code 1, so
    // colours[1] is the colour on show.
    const DvdUnitLayout layout{.width = 4, .height = 2, .colour = {0, 2, 2, 2}, .stop_delay = 100};
    decoder.feed({build_dvd_unit(layout), 90000 * 300});
    ASSERT_TRUE(decoder.shown_at(90000 * 300).shown());
    for (const uint32_t code : {uint32_t{DECODER_RESET}, uint32_t{DECODER_RESTART}}) {
        EXPECT_EQ(decoder.command(code), 0u);
        // INT64_MIN is what a new decoder answers, so the time of the forgotten unit no longer
        // holds back the next feed.
        EXPECT_EQ(decoder.reach(), INT64_MIN);
        EXPECT_FALSE(decoder.shown_at(90000 * 300).shown());
        decoder.feed({build_dvd_unit(layout), 90000 * 300});
        const ShownRecord shown = decoder.shown_at(90000 * 300);
        ASSERT_EQ(shown.rects.size(), 1u);
        // No palette was set again after the command, so the 200 has outlived it.
        EXPECT_EQ(shown.rects[0].colours[1].y, 200);
    }
}

/// The display control sequences of one unit: a stop and a start, counted from the unit's time.
TEST(DvdSubpictures, ADelayedStartAndAStopBoundTheDisplay) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    const int64_t time = 27000000;
    decoder.feed(
        {build_dvd_unit({.x = 10, .y = 20, .width = 8, .height = 3, .start_delay = 10, .stop_delay = 50}),
         time});
    // Both delays count from the time of the unit, not from each other. The start is the first
    // tick with the subtitle, the end the first without it.
    const int64_t start = time + ticks_of_delay(10), end = time + ticks_of_delay(50);
    EXPECT_FALSE(decoder.shown_at(start - 1).shown());
    const ShownRecord shown = decoder.shown_at(start);
    ASSERT_TRUE(shown.shown());
    EXPECT_EQ(shown.start_time, start);
    EXPECT_EQ(shown.end_time, end);
    EXPECT_TRUE(decoder.shown_at(end - 1).shown());
    EXPECT_FALSE(decoder.shown_at(end).shown());
    // A unit without time follows the one before.
    decoder.feed({build_dvd_unit({.width = 2, .height = 2}), -1});
    // The unit without time took over 27000000, so the reach has not moved.
    EXPECT_EQ(decoder.reach(), time);
}

/// After a positioning the importer hands over the packet size word that it holds before the packet's time.
TEST(DvdSubpictures, ATimeAfterTheFirstBytesOfAUnitWithoutOneIsItsOwn) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    const Bytes unit = build_dvd_unit({.width = 4, .height = 4, .stop_delay = 10});
    for (const int64_t time : {int64_t{900000}, int64_t{1800000}}) {
        // The first 4 bytes, the size word and the offset of the control sequences, go in before
        // any time is known. In the second round the 900000 of the first must not stick to them.
        ASSERT_EQ(decoder.copy(unit.data(), 4), 4u);
        int64_t sent = time;
        EXPECT_EQ(decoder.command(SUBPICTURE_SET_PACKET_TIME, &sent, sizeof sent), 0u);
        ASSERT_EQ(decoder.copy(unit.data() + 4, unit.size() - 4), unit.size() - 4);
        EXPECT_EQ(decoder.status(), uint32_t{DECODER_OUTPUT_READY});
        EXPECT_EQ(decoder.reach(), time);
        EXPECT_EQ(decoder.shown_at(time).start_time, time);
    }
    // A time that follows the first bytes of a unit that had its own is for the next unit.
    decoder.feed({Bytes(unit.begin(), unit.begin() + 4), 2700000});
    int64_t next = 3600000;
    decoder.command(SUBPICTURE_SET_PACKET_TIME, &next, sizeof next);
    decoder.copy(unit.data() + 4, unit.size() - 4);
    // The unit had begun with a time, so the one sent halfway through must wait.
    EXPECT_EQ(decoder.reach(), 2700000);
    // No time is sent with this unit; it uses the one that was waiting.
    ASSERT_EQ(decoder.copy(unit.data(), unit.size()), unit.size());
    EXPECT_EQ(decoder.reach(), 3600000);
}

TEST(DvdSubpictures, ALaterUnitReplacesTheOneBeforeFromItsTimeOn) {
    const SubpicModule module;
    const SubpictureDecoder decoder = module.open();
    // Neither unit has a stop sequence, so the first can only end because the second begins. Their
    // x of 1 and 5 tell which is shown, and 4999 is the last tick of the first.
    decoder.feed({build_dvd_unit({.x = 1, .width = 2, .height = 2}), 1000});
    decoder.feed({build_dvd_unit({.x = 5, .width = 2, .height = 2}), 5000});
    EXPECT_EQ(decoder.shown_at(4999).rects.at(0).x, 1);
    EXPECT_EQ(decoder.shown_at(5000).rects.at(0).x, 5);
}

}  // namespace
}  // namespace trovix::test
