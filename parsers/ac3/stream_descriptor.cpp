#include "parsers/ac3/stream_descriptor.h"

#include <algorithm>

namespace trovix::SPL_AC3 {
namespace {

constexpr size_t kConfigurationSize = 20;
/// AC-3 frames after the first that confirm a stream. An E-AC-3 program needs fewer of its lowest
/// substream, for the substreams of other programs come between them.
constexpr int kAC3Confirmations = 6;
constexpr int kEAC3Confirmations = 2;

/// The header at the sync that `scanner` has just found, from the bytes after its sync window.
bool parse_at_sync(AC3Hdr& into, const AC3Parser& scanner) {
    return into.Parse(scanner.GetUnconsumed().first(scanner.GetRemaining()));
}

uint8_t independent_id_of(const AC3Hdr& header) { return header.IsEAC3() ? header.substreamid : 0; }

}  // namespace

/// What the runs of frames of one `Detect` share.
struct AC3StreamDescriptor::Run {
    bool strict = false;
    int confirmations = 0;
    uint8_t lowest = 0;  ///< The lowest independent substream id of the current run.
};

bool AC3StreamDescriptor::Detect(ByteSpan data, bool strict) {
    firstSync = nullptr;
    independentSubstreams.clear();
    ac3WithDependents = 0;
    Run run{.strict = strict};
    for (size_t from = 0; data.size() - from > 2;) {
        AC3Parser scanner;
        scanner.SetData(data.subspan(from));
        const ByteSpan sync = scanner.FindSync();
        if (sync.empty()) return false;

        AC3Hdr first;
        if (parse_at_sync(first, scanner) && !first.IsDependentSubstream()) {
            // A run that fails does not give the configuration: bytes before a stream may look like a frame.
            if (FollowFrames(scanner, first, run)) {
                firstSync = sync.data();
                SelectIndependentSubstream(run.lowest);
                SetBuffer(data.subspan(static_cast<size_t>(firstSync - data.data())), kConfigurationSize);
                return SetDetected();
            }
        }
        // The next run starts from the byte after this one's first frame.
        from = static_cast<size_t>(sync.data() - data.data()) + 1;
    }
    return false;
}

/// Follows the frames after `first`, at whose sync `scanner` stands, while they keep its format; returns
/// whether they confirm the stream.
bool AC3StreamDescriptor::FollowFrames(AC3Parser& scanner, const AC3Hdr& first, Run& run) {
    uint8_t last_independent = independent_id_of(first);
    run.lowest = last_independent;
    AC3IndependentSubstream& main = independentSubstreams[last_independent];
    main.header = first;
    main.id = last_independent;

    const uint8_t* previous = scanner.GetUnconsumed().data();
    uint32_t previous_size = first.frameSize;
    scanner.Skip(previous_size);
    for (ByteSpan sync = scanner.FindSync(); !sync.empty(); sync = scanner.FindSync()) {
        if (run.strict && sync.data() - previous != previous_size) return false;
        AC3Hdr frame;
        if (!parse_at_sync(frame, scanner) || !frame.IsSameFormat(first)) return false;

        if (frame.IsDependentSubstream()) {
            AC3IndependentSubstream& program = independentSubstreams[last_independent];
            program.dependentSubstreams.try_emplace(frame.substreamid, frame);
            if (!program.header.IsEAC3()) ac3WithDependents = 1;
        } else {
            const uint8_t id = independent_id_of(frame);
            run.lowest = std::min(run.lowest, id);
            AC3IndependentSubstream& program = independentSubstreams[id];
            if (!program.header.IsValid()) program = {.header = frame, .id = id};
            if (!frame.IsEAC3() && ac3WithDependents == 0) {
                if (++run.confirmations >= kAC3Confirmations) return true;
            } else if (id == run.lowest && ++run.confirmations >= kEAC3Confirmations) {
                return true;
            }
            // What is left cannot hold two more frames of this substream.
            if (run.confirmations > 0 && scanner.GetRemaining() < 2u * program.header.frameSize) return true;
            last_independent = id;
        }
        previous = sync.data();
        previous_size = frame.frameSize;
        scanner.Skip(previous_size);
    }
    return false;
}

bool AC3StreamDescriptor::SelectIndependentSubstream(uint8_t id) {
    if (!independentSubstreams.contains(id)) return false;
    selectedId = id;
    FillFromSubstreams();
    return true;
}

void AC3StreamDescriptor::FillFromSubstreams() {
    const AC3IndependentSubstream& program = independentSubstreams.at(selectedId);
    header = program.header;
    totalChannels = header.channels;
    totalFrameSize = header.frameSize;
    totalBitRate = header.bitRate;
    if (program.dependentSubstreams.empty()) return;

    uint16_t locations = 0;
    for (const auto& [id, dependent] : program.dependentSubstreams) {
        totalBitRate += dependent.bitRate;
        totalFrameSize += dependent.frameSize;
        locations |= dependent.chanmap;
    }
    header.bitRate = totalBitRate;
    totalChannels += chanmap_added_channels(locations, header.acmod);
}

}  // namespace trovix::SPL_AC3
