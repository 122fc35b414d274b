// The streams that the importer lists for MPEG multiplexes and elementary streams are those that ffprobe
// lists.
#include <gtest/gtest.h>

#include <span>

#include "tests/importer/counting_host.h"
#include "tests/importer/probed_streams.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// Where the record lists one kind of stream.
struct ListedKind {
    // Matched as text against ExpectedPlace::kind, so a spelling here and the one in place_of()
    // must change together; where they differ, the listing test stops at its check that the kind
    // was found.
    const char* name;
    std::span<const mpegInStreamSummary> streams;
};

// Pairs each table with its own count, so a span ends at the last stream listed rather than at the
// table's capacity. No codec in place_of() leads to "pcm" or "subpicture"; they stand here so that
// the closing check of the listing test demands that both are empty.
std::vector<ListedKind> listed_kinds(const mpegInInfo& info) {
    return {{"video", {info.video_streams, info.video_stream_count}},
            {"mpeg audio", {info.audio_streams, info.audio_stream_count}},
            {"ac3", {info.ac3_streams, info.ac3_stream_count}},
            {"lpcm", {info.lpcm_streams, info.lpcm_stream_count}},
            {"dts", {info.dts_streams, info.dts_stream_count}},
            {"pcm", {info.pcm_streams, info.pcm_stream_count}},
            {"subpicture", {info.subpic_streams, info.subpic_count}}};
}

/// Where the importer lists a codec that ffprobe names, and as which stream type; empty for streams that it
/// does not list.
struct ExpectedPlace {
    std::string kind;
    uint32_t stream_type = STREAM_UNKNOWN;
};

// Several codecs may share a kind, and with it one running number: an AC-3 stream followed by an
// E-AC-3 stream are entries 0 and 1 of "ac3", told apart by their stream type. A name outside the
// chain gives the default, whose empty kind makes the test pass over the stream.
ExpectedPlace place_of(const std::string& codec_name) {
    if (codec_name == "mpeg1video") return {"video", STREAM_MPEG1_VIDEO};
    if (codec_name == "mpeg2video") return {"video", STREAM_MPEG2_VIDEO};
    if (codec_name == "h264") return {"video", STREAM_AVC};
    if (codec_name == "hevc") return {"video", STREAM_HEVC};
    if (codec_name == "mp2") return {"mpeg audio", STREAM_MPEG1_AUDIO};
    if (codec_name == "aac") return {"mpeg audio", STREAM_AAC_ADTS};
    if (codec_name == "ac3") return {"ac3", STREAM_AC3};
    if (codec_name == "eac3") return {"ac3", STREAM_EAC3};
    if (codec_name == "dts") return {"dts", STREAM_DTS};
    if (codec_name == "pcm_dvd") return {"lpcm", STREAM_DVD_LPCM};
    return {};
}

struct ListingCase {
    const char* fixture;
    uint32_t stream_kind;
    uint32_t packet_size = 0;  ///< Transport streams only.
};

class StreamListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(StreamListing, ListsWhatFfprobeLists) {
    const ListingCase& listing = GetParam();
    const std::string path = fixture(listing.fixture);
    CountingHost host;
    mpegInInfo& info = host.instance();
    // Counted after the host has made its instance, so the comparison after the probe covers just
    // what the probe itself takes and gives back.
    const long before = host.outstanding();
    info.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
    EXPECT_EQ(info.stream_kind, listing.stream_kind);
    if (listing.packet_size) {
        // 188 is the length of a plain transport packet and ts_packet_extra what the file adds to
        // it: 188 + 4 = 192 for the m2ts cases, 188 + 0 for the other transport streams.
        EXPECT_EQ(188 + info.ts_packet_extra, listing.packet_size);
    }
    EXPECT_EQ(info.file_open, 0u);
    EXPECT_EQ(host.outstanding(), before) << "the probe keeps no memory";

    // Each kind's list holds the streams of that kind in the order of the file.
    std::map<std::string, size_t> next_of_kind;
    const bool transport = listing.stream_kind == MPEGIN_KIND_TRANSPORT;
    for (const ProbedStream& probed : ffprobe_streams(path)) {
        const ExpectedPlace place = place_of(probed.codec_name);
        if (place.kind.empty()) continue;
        SCOPED_TRACE(probed.codec_name + " stream " + std::to_string(probed.index));
        const std::vector<ListedKind> kinds = listed_kinds(info);
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const ListedKind& listed) { return listed.name == place.kind; });
        ASSERT_NE(kind, kinds.end());
        // The number is taken before it is raised, so the first stream of a kind is compared with
        // entry 0. Streams without a place were passed over above and use up no number.
        const size_t number = next_of_kind[place.kind]++;
        ASSERT_LT(number, kind->streams.size()) << "not listed";
        const mpegInStreamSummary& stream = kind->streams[number];
        EXPECT_EQ(stream.stream_type, place.stream_type);
        if (probed.id < 0) continue;  // An elementary stream.
        if (transport) {
            EXPECT_EQ(stream.pid, probed.id);
            EXPECT_EQ(stream.entry_tag, probed.program);
        } else if (probed.id >= 0x100) {
            // ffprobe gives the whole start code as the id here, and the record holds its last
            // byte: 0x1C0 becomes 0xC0.
            EXPECT_EQ(stream.stream_id, probed.id & 0xFF);
        } else {
            // A smaller id is the sub-stream number inside private stream 1, whose stream id is
            // 0xBD: an AC-3 track with the id 0x80 is listed as 0xBD with sub-stream 0x80.
            EXPECT_EQ(stream.stream_id, 0xBD);
            EXPECT_EQ(stream.sub_stream_id, probed.id);
        }
    }
    // Nothing is listed that ffprobe does not list.
    for (const ListedKind& kind : listed_kinds(info)) {
        // Indexing the map makes a zero for a kind that was not met, so such a list has to be
        // empty. A stream listed once too often shows here, as the loop above looks no further
        // than the streams of ffprobe.
        EXPECT_EQ(kind.streams.size(), next_of_kind[kind.name]) << kind.name;
    }
}

INSTANTIATE_TEST_SUITE_P(MpegFiles, StreamListing,
                         ::testing::Values(ListingCase{"system_mpeg1.mpg", MPEGIN_KIND_MPEG1_SYSTEM},
                                           ListingCase{"mpeg2_mp2.mpg", MPEGIN_KIND_MPEG2_PROGRAM},
                                           ListingCase{"program_streams.vob", MPEGIN_KIND_MPEG2_PROGRAM},
                                           ListingCase{"mpeg2_ac3_lpcm.vob", MPEGIN_KIND_MPEG2_PROGRAM},
                                           ListingCase{"dvd_title.vob", MPEGIN_KIND_MPEG2_PROGRAM},
                                           ListingCase{"mpeg2_mp2.ts", MPEGIN_KIND_TRANSPORT, 188},
                                           ListingCase{"mpeg2_mp2.m2ts", MPEGIN_KIND_TRANSPORT, 192},
                                           ListingCase{"transport_192.m2ts", MPEGIN_KIND_TRANSPORT, 192},
                                           ListingCase{"transport_programs.ts", MPEGIN_KIND_TRANSPORT, 188},
                                           ListingCase{"transport_hevc_eac3.ts", MPEGIN_KIND_TRANSPORT, 188},
                                           ListingCase{"avc_aac.ts", MPEGIN_KIND_TRANSPORT, 188},
                                           ListingCase{"elementary.m2v", MPEGIN_KIND_ELEMENTARY},
                                           ListingCase{"mpeg1.m1v", MPEGIN_KIND_ELEMENTARY},
                                           ListingCase{"elementary.264", MPEGIN_KIND_ELEMENTARY},
                                           ListingCase{"elementary.mp2", MPEGIN_KIND_ELEMENTARY},
                                           ListingCase{"elementary.ac3", MPEGIN_KIND_ELEMENTARY},
                                           ListingCase{"elementary.aac", MPEGIN_KIND_ELEMENTARY}),
                         [](const auto& param) {
                             // Test names may hold letters, digits and underscores. The extension
                             // stays in the name, as mpeg2_mp2.ts and mpeg2_mp2.m2ts would clash
                             // without it: they become mpeg2_mp2_ts and mpeg2_mp2_m2ts.
                             std::string name = param.param.fixture;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

TEST(StreamListing, StreamsBeyondATableAreLeftOut) {
    const std::string path = fixture("many_audio.ts");
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
    ASSERT_EQ(info.audio_stream_count, 32u) << "the table holds 32";
    std::vector<int> pids;
    for (const ProbedStream& probed : ffprobe_streams(path)) {
        if (probed.codec_name == "mp2") pids.push_back(probed.id);
    }
    // Two streams more than the table takes. The reads of pids[i] and the iterator 32 places in,
    // both below, rely on this size.
    ASSERT_EQ(pids.size(), 34u);
    for (uint32_t i = 0; i < info.audio_stream_count; ++i) EXPECT_EQ(info.audio_streams[i].pid, pids[i]);
    // Every id marked in the mask names one of the streams that were taken.
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(info.audio_ids.mask & (uint32_t{1} << bit))) continue;
        // The search ends after the first 32 ids, so an id of one of the two streams left out
        // counts as not found.
        EXPECT_NE(std::find(pids.begin(), pids.begin() + 32, static_cast<int>(info.audio_ids.pids[bit])),
                  pids.begin() + 32);
    }
    EXPECT_EQ(info.video_stream_count, 1u);
}

}  // namespace
}  // namespace trovix::test
