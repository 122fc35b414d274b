// Subtitle streams of every kind that subtitle_sdec decodes, fed as the container family feeds them.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>
#include <cstring>

#include "tests/modules_subpicture/media_reference.h"
#include "tests/modules_subpicture/subpicture_module.h"

namespace trovix::test {
namespace {

// Milliseconds to 27 MHz ticks: 500 ms is 13500000.
constexpr int64_t kTicksPerMs = 27000;

/// The stream type that the demuxer modules give a codec.
uint32_t stream_type_of(int codec) {
    // Three text codecs share one stream type. A codec without a case gives STREAM_UNKNOWN, which
    // the cue test rules out before it opens a decoder.
    switch (codec) {
        case AV_CODEC_ID_DVD_SUBTITLE: return STREAM_DVD_SUBPICTURE;
        case AV_CODEC_ID_DVB_SUBTITLE: return STREAM_DVB_SUBTITLE;
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_TEXT:
        case AV_CODEC_ID_WEBVTT: return STREAM_TEXT_UTF8;
        case AV_CODEC_ID_SSA: return STREAM_TEXT_SSA;
        case AV_CODEC_ID_ASS: return STREAM_TEXT_ASS;
        case AV_CODEC_ID_MOV_TEXT: return STREAM_TIMED_TEXT;
        default: return STREAM_UNKNOWN;
    }
}

/// The script of subtitles.srt.
struct Cue {
    // A cue covers its start but not its end. The script leaves gaps at 1800-2000 ms and 3250-4100
    // ms, where nothing may be shown.
    int64_t start_ms, end_ms;
    const char* text;
};
constexpr Cue kScript[] = {
    {500, 1800, "First words"},
    {2000, 3250, "Second, in italics"},
    {4100, 5000, "Two lines\nof text"},
};

/// The container family's request for the subtitle of a time: while the time is not before the decoder's
/// reach, one more sample; then the render time, whose answer is the time delivered.
class ContainerFeeder {
public:
    // Keeps references only, so the decoder and the track must outlive the feeder.
    ContainerFeeder(const SubpictureDecoder& decoder, const SubtitleTrack& track)
        : decoder_(decoder), track_(track) {}

    /// False at the end of the stream, as the session's result 7.
    bool request(int64_t wanted) {
        // The reach is the time up to which the decoder can already answer. Feeding stops as soon
        // as it lies beyond the wanted time, so a request inside it feeds nothing. If the samples
        // run out first, the render time is not set and the last delivered time stays.
        while (wanted >= decoder_.reach()) {
            if (next_ == track_.units.size()) return false;
            // Each sample is expected to be a whole unit, so one feed must end with output ready.
            EXPECT_NE(decoder_.feed(track_.units[next_++]) & DECODER_OUTPUT_READY, 0u);
        }
        delivered_ = decoder_.set_render_time(wanted);
        return true;
    }
    size_t fed() const { return next_; }
    int64_t delivered() const { return delivered_; }

private:
    const SubpictureDecoder& decoder_;
    const SubtitleTrack& track_;
    size_t next_ = 0;
    int64_t delivered_ = 0;
};

class TimedText : public testing::TestWithParam<const char*> {
protected:
    SubtitleModule module_;
};

TEST_P(TimedText, EachCueShowsItsTextFromItsStartToItsEnd) {
    const std::string path = fixture(GetParam());
    const SubtitleTrack track = read_subtitle_track(path);
    StreamFormat format(stream_type_of(track.codec), track.extra_data);
    ASSERT_NE(format.format.stream_type, uint32_t{STREAM_UNKNOWN});
    const SubpictureDecoder decoder = module_.open(format.get());
    // The whole stream goes in before the first question, so the decoder has to keep all cues and
    // pick among them by time.
    for (const Unit& unit : track.units) EXPECT_NE(decoder.feed(unit) & DECODER_OUTPUT_READY, 0u);

    // The times of the cues are those of the packets that ffprobe shows.
    const std::vector<ProbedPacket> packets = probed_subtitle_packets(path);
    for (const Cue& cue : kScript) {
        SCOPED_TRACE(cue.text);
        // Looks for the packet by its start instead of by index, because a file may hold more
        // packets than cues, such as the empty ones in MP4 gaps. Exact comparison works since
        // ticks_of_seconds rounds: 0.500000 gives 13500000.
        const auto packet = std::ranges::find_if(packets, [&](const ProbedPacket& probed) {
            return ticks_of_seconds(probed.time) == cue.start_ms * kTicksPerMs;
        });
        ASSERT_NE(packet, packets.end()) << "ffprobe shows no packet at the cue's start";
        ASSERT_TRUE(packet->duration);
        EXPECT_EQ(ticks_of_seconds(*packet->duration), (cue.end_ms - cue.start_ms) * kTicksPerMs);

        // These checks sit one tick either side of the limits: nothing at start - 1, shown at the
        // start and at end - 1, gone at the end itself.
        EXPECT_FALSE(decoder.shown_at(cue.start_ms * kTicksPerMs - 1).text) << "before the cue";
        const ShownRecord shown = decoder.shown_at(cue.start_ms * kTicksPerMs);
        ASSERT_TRUE(shown.shown());
        EXPECT_NE(shown.flags & SUBPICTURE_TEXT, 0u);
        EXPECT_TRUE(shown.rects.empty());
        EXPECT_EQ(shown.text.value_or(""), cue.text);
        EXPECT_EQ(shown.start_time, cue.start_ms * kTicksPerMs);
        EXPECT_EQ(shown.end_time, cue.end_ms * kTicksPerMs);
        EXPECT_TRUE(decoder.shown_at(cue.end_ms * kTicksPerMs - 1).shown());
        EXPECT_FALSE(decoder.shown_at(cue.end_ms * kTicksPerMs).shown()) << "after the cue";
    }
}

/// Without the container's end times a cue lasts until the next sample: in MP4 the empty sample of a gap.
TEST_P(TimedText, WithoutEndTimesACueEndsWithTheNextSample) {
    SubtitleTrack track = read_subtitle_track(fixture(GetParam()));
    // The same samples, but feed now sends no end command for them.
    for (Unit& unit : track.units) unit.end = -1;
    StreamFormat format(stream_type_of(track.codec), track.extra_data);
    const SubpictureDecoder decoder = module_.open(format.get());
    for (const Unit& unit : track.units) decoder.feed(unit);
    const ShownRecord first = decoder.shown_at(kScript[0].start_ms * kTicksPerMs);
    EXPECT_EQ(first.text.value_or(""), kScript[0].text);
    const bool has_gap_samples = track.codec == AV_CODEC_ID_MOV_TEXT;
    // Asks at 1900 ms, inside the first gap. With gap samples the cue ended at 1800 ms; without
    // them it is still shown, as the next sample comes at 2000 ms.
    EXPECT_EQ(decoder.shown_at((kScript[0].end_ms + 100) * kTicksPerMs).shown(), !has_gap_samples);
    EXPECT_EQ(decoder.shown_at(kScript[1].start_ms * kTicksPerMs).text.value_or(""), kScript[1].text);
}

TEST_P(TimedText, IncreasingRequestsFeedOnlyTheSamplesThatTheyNeed) {
    const SubtitleTrack track = read_subtitle_track(fixture(GetParam()));
    StreamFormat format(stream_type_of(track.codec), track.extra_data);
    const SubpictureDecoder decoder = module_.open(format.get());
    ContainerFeeder feeder(decoder, track);
    // Past the time of the last sample a request ends the stream.
    for (int64_t ms = 0; ms * kTicksPerMs < track.units.back().time; ms += 100) {
        const int64_t wanted = ms * kTicksPerMs;
        ASSERT_TRUE(feeder.request(wanted));
        // Fed: every sample up to the wanted time, and the first one after it.
        const auto after =
            std::ranges::find_if(track.units, [&](const Unit& unit) { return unit.time > wanted; });
        // The position of the first later sample, plus one for that sample itself: it has to be
        // fed because only its time shows that nothing else starts before the wanted one. If the
        // samples were just the cues, 0 ms would need one and 500 ms two.
        EXPECT_EQ(feeder.fed(), size_t(after - track.units.begin()) + 1) << "at " << ms << " ms";
        const size_t fed = feeder.fed();
        // The same time again lies within the reach, so the loop in request does not run.
        ASSERT_TRUE(feeder.request(wanted));
        EXPECT_EQ(feeder.fed(), fed) << "a repeated time feeds nothing";

        // The same half-open rule as the decoder's: at 3200 ms the second cue is found, at 3300 ms
        // none.
        const auto cue =
            std::ranges::find_if(kScript, [&](const Cue& c) { return ms >= c.start_ms && ms < c.end_ms; });
        const ShownRecord shown = decoder.shown();
        if (cue == std::end(kScript)) {
            EXPECT_FALSE(shown.shown()) << "at " << ms << " ms";
            EXPECT_EQ(feeder.delivered(), wanted) << "nothing shown leaves the wanted time";
        } else {
            EXPECT_EQ(shown.text.value_or(""), cue->text) << "at " << ms << " ms";
            // The decoder writes back the cue's start, so a request for 700 ms delivers 500 ms.
            EXPECT_EQ(feeder.delivered(), cue->start_ms * kTicksPerMs) << "the time delivered is the cue's";
        }
    }
    // One minute is beyond the reach even after the last sample, so the feeder uses up the track
    // and reports the end.
    EXPECT_FALSE(feeder.request(60 * 27000000LL)) << "past the last sample the stream ends";
}

INSTANTIATE_TEST_SUITE_P(EachKind, TimedText,
                         testing::Values("subtitles_mov_text.mp4", "subtitles_srt.mkv", "subtitles_ass.mkv",
                                         "subtitles_ssa.mkv", "subtitles_webvtt.mkv"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Test names allow only letters, digits and underscores:
                             // "subtitles_srt.mkv" becomes "subtitles_srt_mkv". The cast matters
                             // because isalnum is undefined for negative char values.
                             std::string name = param.param;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

/// DVB display sets, which may come in pieces and with the identifier bytes of their PES data.
class DvbSubtitles : public testing::TestWithParam<const char*> {};

TEST_P(DvbSubtitles, DisplaySetsShowAsFfmpegDecodesThemUntilAnEmptyOneClearsThem) {
    const SubtitleTrack track = read_subtitle_track(fixture(GetParam()));
    ASSERT_EQ(track.codec, AV_CODEC_ID_DVB_SUBTITLE);
    // Decoded once from the untouched samples; both passes below must match it, whichever form
    // their bytes have.
    const auto reference = reference_subtitles(track);
    const SubtitleModule module;
    StreamFormat format(STREAM_DVB_SUBTITLE, track.extra_data);
    for (const bool as_pes_data : {false, true}) {
        SCOPED_TRACE(as_pes_data ? "with the PES data identifier" : "segments alone");
        // A new decoder for each pass, so nothing shown in the first can make the second succeed.
        const SubpictureDecoder decoder = module.open(format.get());
        // Taken by value because the bytes are changed below, while the track has to stay clean
        // for the next pass.
        for (Unit unit : track.units) {
            if (as_pes_data) {
                // Puts two bytes before the segments and one after them, the wrapping that PES
                // data has. The decoder must skip it and show the same pictures as without.
                unit.bytes.insert(unit.bytes.begin(), {0x20, 0x00});
                unit.bytes.push_back(0xFF);
            }
            // Pieces of 5 bytes cut through segment headers and payloads, so the decoder has to
            // gather a set over many calls. The status must be exactly the ready flag, with no
            // other bit set.
            EXPECT_EQ(decoder.feed(unit, 5), uint32_t{DECODER_OUTPUT_READY});
        }
        size_t shown_count = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const ReferenceSubtitle& subtitle = reference[i];
            // The reference counts its start and end in milliseconds from the unit's time, so both
            // are converted to ticks and added to it.
            const ShownRecord shown = decoder.shown_at(subtitle.time + subtitle.start_ms * kTicksPerMs);
            ASSERT_EQ(shown.rects.size(), subtitle.rects.size());
            // An entry without rectangles is a set that clears the screen: nothing may be shown,
            // and there is nothing further to compare.
            if (subtitle.rects.empty()) {
                EXPECT_FALSE(shown.shown());
                continue;
            }
            ++shown_count;
            EXPECT_EQ(shown.end_time, subtitle.time + subtitle.end_ms * kTicksPerMs);
            for (size_t r = 0; r < shown.rects.size(); ++r) {
                const ShownRect& ours = shown.rects[r];
                const ReferenceRect& theirs = subtitle.rects[r];
                EXPECT_EQ(ours.x, theirs.x);
                EXPECT_EQ(ours.y, theirs.y);
                EXPECT_EQ(ours.width, uint32_t(theirs.width));
                EXPECT_EQ(ours.height, uint32_t(theirs.height));
                EXPECT_TRUE(ours.pixels == theirs.pixels);
                ASSERT_EQ(ours.colours.size(), theirs.colours.size());
                for (size_t c = 0; c < ours.colours.size(); ++c) {
                    const subpicture_colour& colour = ours.colours[c];
                    // Packs the colour as 0xAARRGGBB to match the reference: alpha 255, red 16,
                    // green 32 and blue 48 give 0xFF102030.
                    EXPECT_EQ(uint32_t(colour.alpha) << 24 | uint32_t(colour.red) << 16 |
                                  uint32_t(colour.green) << 8 | colour.blue,
                              theirs.colours[c]);
                }
            }
        }
        // Keeps the test from passing on empty entries alone: three sets must really have shown a
        // picture.
        EXPECT_EQ(shown_count, 3u);
    }
}

/// The DVB subtitles were made from the spumux subpictures: what they cover is what those covered.
TEST_P(DvbSubtitles, CoverWhatTheirDvdSourceCovered) {
    const SubtitleTrack dvd = read_subtitle_track(fixture("subpictures_spumux.vob"));
    const SubtitleTrack dvb = read_subtitle_track(fixture(GetParam()));
    const SubtitleModule module;
    // Named variables, since get returns a reference into the object and the record points to its
    // extra data.
    StreamFormat dvd_format(STREAM_DVD_SUBPICTURE), dvb_format(STREAM_DVB_SUBTITLE, dvb.extra_data);
    const SubpictureDecoder dvd_decoder = module.open(dvd_format.get()),
                            dvb_decoder = module.open(dvb_format.get());
    for (const Unit& unit : dvd.units) dvd_decoder.feed(unit);
    std::vector<int64_t> dvb_starts;
    for (const Unit& unit : dvb.units) {
        dvb_decoder.feed(unit);
        // Size tells the sets apart: one that carries a bitmap is longer than 100 bytes, one that
        // only clears is shorter. The count check below fails if that stops being true for the
        // files.
        if (unit.bytes.size() > 100) dvb_starts.push_back(unit.time);
    }
    ASSERT_EQ(dvb_starts.size(), dvd.units.size());
    for (size_t i = 0; i < dvd.units.size(); ++i) {
        const ShownRecord source = dvd_decoder.shown_at(dvd.units[i].time);
        const ShownRecord copy = dvb_decoder.shown_at(dvb_starts[i]);
        ASSERT_EQ(source.rects.size(), 1u);
        ASSERT_EQ(copy.rects.size(), 1u);
        const ShownRect &a = source.rects[0], &b = copy.rects[0];
        // Every third pixel in both directions of a 720 x 576 picture gives 46080 points for each
        // subtitle, enough to notice a shifted or wrongly sized bitmap.
        for (int32_t y = 0; y < 576; y += 3) {
            for (int32_t x = 0; x < 720; x += 3) {
                // Only whether a pixel is visible is compared, not its colour or the rectangle's
                // limits, since the two formats may frame the same picture differently. A point
                // outside the rectangle counts as uncovered.
                const auto covers = [&](const ShownRect& rect) {
                    if (x < rect.x || y < rect.y || x >= rect.x + int32_t(rect.width) ||
                        y >= rect.y + int32_t(rect.height)) {
                        return false;
                    }
                    // Turns the point into an index in the rectangle, whose rows have no padding.
                    // A pixel value beyond the colour table makes at() throw and so fails the
                    // test.
                    return rect.colours.at(rect.pixels[size_t(y - rect.y) * rect.width + size_t(x - rect.x)])
                               .alpha > 0;
                };
                ASSERT_EQ(covers(a), covers(b)) << "subtitle " << i << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachContainer, DvbSubtitles,
                         testing::Values("subpictures_dvb.ts", "subpictures_dvb.mkv"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Cuts off the 16 characters of the common prefix and leaves "ts" or
                             // "mkv"; a new file has to start with the same prefix.
                             return std::string(param.param).substr(std::strlen("subpictures_dvb."));
                         });

/// HDMV presentation graphics segments (type, size, payload).
Bytes pgs_segment(uint8_t type, const Bytes& payload) {
    // The size is big-endian and covers the payload alone, so an empty payload gives a segment of
    // three bytes. Two size bytes limit the payload to 65535.
    Bytes segment{type, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    segment.insert(segment.end(), payload.begin(), payload.end());
    return segment;
}

/// A display set of one object of two colours, left and right, or one that shows nothing.
Bytes pgs_display_set(uint16_t number, bool with_object) {
    constexpr uint16_t kX = 100, kY = 400, kWidth = 150, kHeight = 6;
    // Multi-byte numbers are big-endian in these segments: 400 is written as 0x01, 0x90.
    const auto hi = [](uint16_t value) { return uint8_t(value >> 8); };
    const auto lo = [](uint16_t value) { return uint8_t(value); };
    // The fixed part is 11 bytes and ends with the number of objects. With none it stays that
    // short, which is what clears the screen.
    Bytes composition{0x02,
                      0xD0,
                      0x02,
                      0x40,
                      0x10,
                      hi(number),
                      lo(number),
                      uint8_t(with_object ? 0x80 : 0x00),
                      0,
                      0,
                      uint8_t(with_object ? 1 : 0)};
    // Eight more bytes for the single object, ending in its position; the test expects the bitmap
    // at exactly this place.
    if (with_object) composition.insert(composition.end(), {0, 0, 0, 0, hi(kX), lo(kX), hi(kY), lo(kY)});
    Bytes set = pgs_segment(0x16, composition);
    if (with_object) {
        // The window has the same position and size as the object, so nothing of the object is cut
        // off.
        const Bytes window{1,      0,          hi(kX),     lo(kX),      hi(kY),
                           lo(kY), hi(kWidth), lo(kWidth), hi(kHeight), lo(kHeight)};
        // After two leading bytes come entries of five: index, Y, Cr, Cb, alpha. Entry 1 is
        // opaque, and entry 2 has alpha 128, which the test looks for in the decoded colours.
        const Bytes palette{0, 0, 1, 235, 128, 128, 255, 2, 81, 240, 90, 128};
        Bytes lines;
        for (int row = 0; row < kHeight; ++row) {
            // Runs of up to 16383 pixels of a colour: 00, 11LLLLLL LLLLLLLL, colour; a row ends with 00 00.
            for (const auto& [run, colour] : {std::pair{kWidth / 2, 1}, std::pair{kWidth - kWidth / 2, 2}}) {
                // Half a row is 75 pixels, so the left run is 00 C0 4B 01 and the right one 00 C0
                // 4B 02. The second width is taken as the remainder, so an odd width would still
                // fill the row.
                lines.insert(lines.end(), {0x00, uint8_t(0xC0 | run >> 8), uint8_t(run), uint8_t(colour)});
            }
            lines.insert(lines.end(), {0x00, 0x00});
        }
        // The length also counts the four bytes of width and height that follow it. Six rows of 10
        // bytes make 60, so 64 is written.
        const uint32_t length = uint32_t(lines.size()) + 4;
        Bytes object{0,
                     0,
                     0,
                     0xC0,
                     uint8_t(length >> 16),
                     uint8_t(length >> 8),
                     uint8_t(length),
                     hi(kWidth),
                     lo(kWidth),
                     hi(kHeight),
                     lo(kHeight)};
        object.insert(object.end(), lines.begin(), lines.end());
        // These go between the composition, which refers to them, and the end segment.
        for (const Bytes& segment :
             {pgs_segment(0x17, window), pgs_segment(0x14, palette), pgs_segment(0x15, object)}) {
            set.insert(set.end(), segment.begin(), segment.end());
        }
    }
    // The end segment has no payload and completes the set; a set without an object is just the
    // composition and this, 17 bytes.
    const Bytes end = pgs_segment(0x80, {});
    set.insert(set.end(), end.begin(), end.end());
    return set;
}

TEST(HdmvGraphics, DisplaySetsShowAsFfmpegDecodesThemUntilAnEmptyOneClearsThem) {
    SubtitleTrack track;
    track.codec = AV_CODEC_ID_HDMV_PGS_SUBTITLE;
    // One set a second from 1 s on: shown, cleared, shown. The units carry no end, so each set has
    // to be ended by the one after it.
    track.units = {{pgs_display_set(0, true), 27000000},
                   {pgs_display_set(1, false), 54000000},
                   {pgs_display_set(2, true), 81000000}};
    const auto reference = reference_subtitles(track);
    // The clearing set gives an entry too, without rectangles. Checking the reference first keeps
    // a fault in the handmade bytes from looking like one of the decoder.
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_EQ(reference[0].rects.size(), 1u);
    const SubtitleModule module;
    StreamFormat format(STREAM_HDMV_SUBTITLE);
    const SubpictureDecoder decoder = module.open(format.get());
    for (const Unit& unit : track.units) EXPECT_EQ(decoder.feed(unit), uint32_t{DECODER_OUTPUT_READY});
    const ShownRecord shown = decoder.shown_at(27000000);
    ASSERT_EQ(shown.rects.size(), 1u);
    const ShownRect& ours = shown.rects[0];
    const ReferenceRect& theirs = reference[0].rects[0];
    EXPECT_EQ(ours.x, 100);
    EXPECT_EQ(ours.y, 400);
    EXPECT_EQ(ours.width, 150u);
    EXPECT_EQ(ours.height, 6u);
    EXPECT_EQ(ours.x, theirs.x);
    EXPECT_EQ(ours.width, uint32_t(theirs.width));
    EXPECT_TRUE(ours.pixels == theirs.pixels);
    // The first and last pixel of the top row, one from each run, prove that the left half has
    // colour 1 and the right half colour 2.
    EXPECT_EQ(ours.pixels.at(0), 1);
    EXPECT_EQ(ours.pixels.at(149), 2);
    // Stops before index 2 is read from a table that is too short.
    ASSERT_GT(ours.colours.size(), 2u);
    EXPECT_EQ(ours.colours[2].alpha, 128);
    EXPECT_EQ(shown.end_time, -1) << "graphics last until the next display set";
    // The second set takes effect at exactly 2 s: one tick earlier the first is still shown, and
    // at 3 s the third brings the picture back.
    EXPECT_TRUE(decoder.shown_at(54000000 - 1).shown());
    EXPECT_FALSE(decoder.shown_at(54000000).shown());
    EXPECT_TRUE(decoder.shown_at(81000000).shown());
}

TEST(SubtitleModule, AnswersItsVersionAndRefusesStreamsItCannotDecode) {
    const SubtitleModule module;
    // The version is two steps away: the exported getter hands out the query function, which then
    // fills the buffer. Each pointer is asserted before it is called.
    const auto getter = reinterpret_cast<api_ext_getter_fn>(module.module().entry("Subtitle_GetAPIExt"));
    ASSERT_TRUE(getter);
    const auto query = reinterpret_cast<api_query_fn>(getter(API_EXT_QUERY));
    ASSERT_TRUE(query);
    char version[API_ANSWER_BYTES] = {};
    EXPECT_EQ(query(API_QUERY_VERSION, version), 0);
    // Only the leading "10." is fixed, so the rest of the version can change without breaking the
    // test.
    EXPECT_EQ(std::string(version).substr(0, 3), "10.");
    for (const uint32_t type :
         {uint32_t{STREAM_AVC}, uint32_t{STREAM_TEXT_USF}, uint32_t{STREAM_CEA608_CAPTIONS}}) {
        StreamFormat format(type);
        // Uses try_open because a refusal is the expected result here; open would turn the null
        // into an exception.
        EXPECT_EQ(module.try_open(format.get()), nullptr) << "stream type " << type;
    }
    // Calls the entry point directly, as try_open takes a reference and so cannot pass a null
    // format.
    EXPECT_EQ(reinterpret_cast<open_subtitle_stream_fn>(module.module().entry("open_Subtitle_stream_ex"))(
                  nullptr, 0, nullptr),
              nullptr);
    // The subpicture module does not export this getter. The temporary module stays loaded until
    // the lookup has been compared.
    EXPECT_EQ(LoadedModule("subpic_sdec").entry("Subtitle_GetAPIExt"), nullptr);
}

}  // namespace
}  // namespace trovix::test
