/*
 * Reads the first part of a multiplex fragment by fragment and works out which programs and
 * streams it holds. In a transport stream, fragments that belong to a table go to the table
 * reader; the others are gathered by PID as evidence, which assembles packets and tries to
 * recognise the codec from a sample of their payload. Reading stops early once the tables are
 * complete and the streams they list are settled. The final step flushes the evidence and lays it
 * over the streams of the tables, or builds a single program from the evidence alone when the
 * tables give no streams.
 */
#include "modules/mp2_demux/probe/stream_search.h"

#include <algorithm>
#include <bit>

#include "modules/mp2_demux/packets/pes.h"
#include "modules/mp2_demux/packets/pes_assembler.h"
#include "modules/mp2_demux/probe/content.h"
#include "modules/mp2_demux/probe/program_tables.h"

namespace trovix::mp2 {
namespace {

/// A program stream names its streams nowhere, so its search always runs to the end.
constexpr int64_t kProgramSearchBytes = 4 << 20;
constexpr int64_t kTransportSearchBytes = 16 << 20;
constexpr size_t kMostStreams = 512;

struct SubStreamRange {
    uint8_t first;
    uint8_t last;
    Codec codec;
    uint8_t header_size;
};

// The first row that matches wins, so the row that covers all ids has to stay last; it also
// guarantees that a lookup finds something. For example, 0x8A falls in 0x88 to 0x8F and gives DTS
// with a 4-byte header.
constexpr SubStreamRange kSubStreams[] = {
    {0x20, 0x3F, Codec::subpicture, 1}, {0x80, 0x87, Codec::ac3, 4}, {0x88, 0x8F, Codec::dts, 4},
    {0x90, 0x97, Codec::sdds, 4},       {0x98, 0x9F, Codec::dts, 4}, {0xA0, 0xAF, Codec::dvd_lpcm, 7},
    {0xC0, 0xCF, Codec::eac3, 4},       {0x00, 0xFF, Codec::data, 1}};

bool is_video_id(uint8_t id) {
    return (id >= kFirstVideoStream && id <= kLastVideoStream) || id == kExtendedStream;
}

/// What the packets of one PID show.
class Evidence {
public:
    explicit Evidence(size_t private_header_size) : assembler_(private_header_size) {}

    void add(const Fragment& fragment) {
        // A scrambled fragment sets the mark only while no packet has given a stream id, and a
        // later clear fragment takes it back.
        scrambled_ = fragment.scrambled && !has_data();
        if (fragment.scrambled) return;
        // A start ends the packet before it, so that packet is taken out before the new fragment
        // goes in. One that is already complete is examined at once and need not wait for the next
        // start.
        if (fragment.starts) examine(assembler_.take(), false);
        assembler_.add(fragment);
        if (assembler_.is_complete()) examine(assembler_.take(), false);
    }
    void finish() { examine(assembler_.take(), true); }

    bool has_data() const { return stream_id_ != 0; }
    /// The lowest of its first time stamps, allowing for a wrap among them.
    int64_t earliest_timestamp() const { return earliest_; }

    /// Whether reading on would change nothing about a stream that is said to have this codec.
    bool settles(Codec signalled) const {
        if (scrambled_ || codec_ != Codec::unknown) return true;
        // With no codec signalled, the wait for content ends after more than 64 KiB of examined
        // payload.
        if (signalled == Codec::unknown) return examined_bytes_ > kSampleSize;
        // MPEG-1 and MPEG-2 video and framed audio wait for recognised content; for other
        // signalled codecs, one packet with a stream id is enough.
        const bool needs_content = signalled == Codec::mpeg1_video || signalled == Codec::mpeg2_video;
        return has_data() && !needs_content && !is_framed_audio(signalled);
    }

    /// Muxers mislabel streams, so content that was recognised counts more than the signalling.
    void apply_to(Stream& stream) const {
        const bool goes_by_content = stream.codec == Codec::unknown || is_framed_audio(stream.codec) ||
                                     (is_video(stream.codec) && stream.codec != Codec::mvc_view);
        if (goes_by_content && codec_ != Codec::unknown) stream.codec = codec_;
        if (has_data()) stream.stream_id = stream_id_;
        stream.has_data = has_data() || scrambled_;
        stream.scrambled = scrambled_;
    }

private:
    static constexpr size_t kSampleSize = 64 << 10;

    void examine(const std::optional<Packet>& packet, bool is_last);

    PesAssembler assembler_;
    std::vector<uint8_t> sample_;
    // Counts the payload that ever entered the sample, so it does not shrink when a video sample
    // is trimmed.
    size_t examined_bytes_ = 0;
    size_t audio_settled_ = 0;  ///< Where the search of the sample for audio frames goes on.
    Codec codec_ = Codec::unknown;
    int64_t earliest_ = kNoTime;
    // Zero until the start of a packet has been examined; `has_data` rests on this.
    uint8_t stream_id_ = 0;
    bool scrambled_ = false;
};

void Evidence::examine(const std::optional<Packet>& packet, bool is_last) {
    constexpr size_t kVideoOverlap = 1024;
    if (packet) {
        if (packet->starts) stream_id_ = packet->stream_id;
        if (earliest_ < 0) earliest_ = packet->dts >= 0 ? packet->dts : packet->pts;
        scrambled_ = packet->scrambled;
    }
    const bool is_video_stream = is_video_id(stream_id_);
    // Streams without a video id are given up after 64 KiB, while video is sampled until its codec
    // is known.
    if (codec_ != Codec::unknown || (!is_video_stream && examined_bytes_ > kSampleSize)) return;
    const size_t size_before = sample_.size();
    if (packet) sample_.insert(sample_.end(), packet->payload.begin(), packet->payload.end());
    examined_bytes_ += sample_.size() - size_before;

    // Looking again only when the sample has doubled keeps the work linear for tiny packets.
    const bool has_doubled = std::bit_width(sample_.size()) != std::bit_width(size_before);
    // The width changes when the size passes a power of two: growing from 3000 to 4000 bytes stays
    // at 12 bits and is skipped, while reaching 4100 triggers a look. The last call looks
    // regardless, or a short stream would go unrecognised.
    if (!has_doubled && !is_last) return;
    if (is_video_stream) codec_ = identify_video(sample_).codec;
    // The extended stream id counts as video but may carry audio too, so it gets both searches.
    if (codec_ == Codec::unknown && (!is_video_stream || stream_id_ == kExtendedStream)) {
        // The offsets that a search before settled are not searched again.
        const AudioSearch search = identify_audio_from(sample_, is_last, audio_settled_);
        codec_ = search.found.codec;
        audio_settled_ = search.settled;
    }
    // The tail is kept so that a header cut off at the end of this sample can still be found with
    // the bytes that follow. The settled offset counts from the front of the sample, so it has to
    // restart at 0 after the trim.
    if (is_video_stream && sample_.size() > kSampleSize) {
        sample_.erase(sample_.begin(), sample_.end() - kVideoOverlap);
        audio_settled_ = 0;
    }
}

class StreamSearch {
public:
    explicit StreamSearch(Multiplex& multiplex) : multiplex_(multiplex) {}

    void add(const Fragment& fragment) {
        if (is_transport() && tables_.add(fragment)) return;
        auto found = evidence_.find(fragment.pid);
        if (found == evidence_.end()) {
            // A PID is first admitted at a packet start, so the tail of a packet that began before
            // the search leaves no evidence. Scrambled fragments are admitted anywhere, as they
            // only set a mark.
            if (evidence_.size() >= kMostStreams || !(fragment.starts || fragment.scrambled)) return;
            const size_t header_size =
                is_transport() ? 0 : program_stream_of(fragment.pid).private_header_size;
            found = evidence_.try_emplace(fragment.pid, header_size).first;
        }
        found->second.add(fragment);
    }

    bool is_settled() const {
        return tables_.is_complete() && std::ranges::all_of(tables_.programs(), [&](const Program& program) {
                   return std::ranges::all_of(program.streams,
                                              [&](const Stream& s) { return is_settled(s); });
               });
    }

    void finish() {
        // This comes first because the last, still open packet of a PID can supply its stream id,
        // codec or time stamp, which the steps below use.
        for (auto& [pid, evidence] : evidence_) evidence.finish();
        multiplex_.programs = tables_.programs();
        // Programs without streams must go before the check for an empty list, or they would keep
        // the fallback from running.
        std::erase_if(multiplex_.programs, [](const Program& program) { return program.streams.empty(); });
        for (Program& program : multiplex_.programs)
            for (Stream& stream : program.streams) apply_evidence(stream);
        if (multiplex_.programs.empty()) list_streams_without_map();
        multiplex_.earliest_timestamp = earliest_timestamp();
    }

private:
    bool is_transport() const { return multiplex_.kind == MPEG_FILE_TRANSPORT; }

    /// Subtitles and data are too sparse to wait for.
    static bool is_continuous(Codec codec) { return codec < Codec::subpicture; }

    bool is_settled(const Stream& stream) const {
        const auto found = evidence_.find(stream.pid);
        return !is_continuous(stream.codec) ||
               (found != evidence_.end() && found->second.settles(stream.codec));
    }

    void apply_evidence(Stream& stream) const {
        if (const auto found = evidence_.find(stream.pid); found != evidence_.end())
            found->second.apply_to(stream);
        // Finding nothing of a sparse or unidentified stream in the searched part does not show
        // that it is empty, so it is reported as having data.
        if (!is_continuous(stream.codec) || stream.codec == Codec::unknown) stream.has_data = true;
    }

    void list_streams_without_map() {
        Program program;
        // The map yields PIDs in ascending order and both partitions are stable, so the result is
        // video, then other continuous streams, then sparse ones, each group by PID. Audio on
        // 0x100, subtitles on 0x101 and video on 0x102 come out as 0x102, 0x100, 0x101.
        for (const auto& [pid, evidence] : evidence_) {
            Stream stream = is_transport() ? Stream{.pid = pid} : program_stream_of(pid);
            evidence.apply_to(stream);
            if (evidence.has_data()) program.streams.push_back(stream);
        }
        std::vector<Stream>& streams = program.streams;
        std::stable_partition(streams.begin(), streams.end(),
                              [](const Stream& s) { return is_continuous(s.codec); });
        std::stable_partition(streams.begin(), streams.end(),
                              [](const Stream& s) { return is_video(s.codec); });
        if (!program.streams.empty()) multiplex_.programs.push_back(std::move(program));
    }

    /// Of streams that begin on both sides of a wrap, the one before it is the earlier.
    int64_t earliest_timestamp() const {
        int64_t earliest = kNoTime;
        for (const auto& [pid, evidence] : evidence_) {
            const int64_t timestamp = evidence.earliest_timestamp();
            if (timestamp < 0) continue;
            // The masked difference is the distance forward from `earliest` around the wrap; more
            // than half the range means that `timestamp` lies before it. With `earliest` at 100
            // and a time stamp 50 short of the range, the distance is the range less 150, so the
            // time stamp before the wrap wins.
            if (earliest < 0 || ((timestamp - earliest) & (kTimestampRange - 1)) > kTimestampRange / 2)
                earliest = timestamp;
        }
        return earliest;
    }

    Multiplex& multiplex_;
    ProgramTables tables_;
    std::map<uint32_t, Evidence> evidence_;
};

}  // namespace

// Values up to 0xFF are a plain stream id; larger ones hold the stream id in the second byte and
// the sub-stream id in the lowest. Thus 0xBD80 is private stream 1 with sub-stream 0x80, which
// gives AC-3 and a 4-byte header.
Stream program_stream_of(uint32_t pid) {
    if (pid <= UINT8_MAX) return {.pid = pid, .stream_id = static_cast<uint8_t>(pid)};
    Stream stream{
        .pid = pid, .stream_id = static_cast<uint8_t>(pid >> 8), .sub_stream_id = static_cast<uint8_t>(pid)};
    const SubStreamRange* range = std::ranges::find_if(kSubStreams, [&](const SubStreamRange& candidate) {
        return stream.sub_stream_id >= candidate.first && stream.sub_stream_id <= candidate.last;
    });
    const bool is_stream_1 = stream.stream_id == kPrivateStream1;
    stream.codec = is_stream_1      ? range->codec
                   : pid == kPciPid ? Codec::dvd_pci
                   : pid == kDsiPid ? Codec::dvd_dsi
                                    : Codec::data;
    stream.private_header_size = is_stream_1 ? range->header_size : 1;
    return stream;
}

bool find_streams(FileWindow& window, Multiplex& multiplex, int64_t search_bytes) {
    constexpr int64_t kBytesBetweenChecks = 16 << 10;
    if (search_bytes <= 0)
        search_bytes = multiplex.kind == MPEG_FILE_TRANSPORT ? kTransportSearchBytes : kProgramSearchBytes;
    const std::unique_ptr<FragmentReader> reader = make_fragment_reader(window, multiplex);
    StreamSearch search(multiplex);
    Fragment fragment;
    Status status = kOk;
    for (int64_t next_check = 0;
         (status = reader->next(kEveryPid, multiplex.first_position + search_bytes, fragment)) == kOk;) {
        search.add(fragment);
        // Settling is checked at most once per 16 KiB of file position, since the check walks
        // through the streams of all programs.
        if (fragment.position < next_check) continue;
        if (search.is_settled()) break;
        next_check = fragment.position + kBytesBetweenChecks;
    }
    // Runs after a read error too, so the multiplex is filled with what was found even when the
    // result is false.
    search.finish();
    return status != kFailed && !multiplex.programs.empty();
}

}  // namespace trovix::mp2
