/*
 * Looks for a sync whose frame is followed by matching frames, by one template that serves both
 * header types. Each candidate is parsed, then its followers are reached by stepping over whole
 * frames; a mismatch sends the search on to the next sync. The detect methods copy the confirmed
 * header into the members and adjust or derive the format from it.
 */
#include "parsers/aac/stream_descriptor.h"

#include "parsers/aac/loas_parser.h"

namespace trovix::SPL_AAC {
namespace {

/// A candidate is taken after this many further frames like it.
constexpr uint32_t kConfirmingFrames = 5;

bool parse_frame(AACHdr& header, ByteSpan bytes) { return header.Parse(bytes, true); }
bool parse_frame(LOASAudioSyncStreamHdr& header, ByteSpan bytes) { return header.Parse(bytes); }

// Called for each follower that matches; LOAS has nothing to merge, so its overload is empty and
// only lets the template compile for both.
void merge_following(AACHdr& first, const AACHdr& next) { first.MergeFollowing(next); }
void merge_following(LOASAudioSyncStreamHdr& /*first*/, const LOASAudioSyncStreamHdr& /*next*/) {}

enum class Confirmation { kConfirmed, kRefuted, kNeedMoreData };

}  // namespace

template <class Header, class Parser>
Header AACStreamDescriptor::FindConfirmed(ByteSpan data, bool strict) try {
    start = nullptr;
    Reset();
    for (ByteSpan rest = data;;) {
        Parser scanner;
        scanner.SetData(rest);
        const ByteSpan sync = scanner.FindSync();
        if (sync.empty()) {
            // A sync cut off by the end of the data would begin within this tail, so the caller
            // can resume here with more data. The minimum keeps the pointer inside data shorter
            // than the window.
            start = data.data() + data.size() - std::min(data.size(), scanner.GetSyncWindow());
            return {};
        }
        start = sync.data();
        // The search resumes one byte after a refuted sync, not after its frame, since a false
        // frame length could jump over the real sync.
        rest = sync.subspan(1);

        Header first;  // Afresh for each candidate, so that nothing of a refuted one is kept.
        parse_frame(first, sync);
        // The first frame must be all there, whatever its header needs.
        if (first.NeedMoreData() || (first.IsValid() && sync.size() < first.GetFrameLength())) return {};
        if (!first.IsValid()) continue;

        // The follower at which running out of data still confirms: with 1 the candidate may stand
        // alone, with 2 one follower must have matched.
        const uint32_t needed = !strict && sync.data() == data.data() ? 1 : 2;
        Header next = first;
        Confirmation confirmation = Confirmation::kRefuted;
        for (uint32_t k = 1;; ++k) {
            // No new sync search is made here: a follower must begin exactly where the frame
            // before it ends.
            scanner.Skip(next.GetFrameLength());
            parse_frame(next, scanner.GetUnconsumed());
            if (next.NeedMoreData()) {
                confirmation = k < needed ? Confirmation::kNeedMoreData : Confirmation::kConfirmed;
                break;
            }
            // Leaves the result refuted, even when earlier followers matched.
            if (!next.IsValid() || next.IsDifferent(first)) break;
            merge_following(first, next);
            if (k == kConfirmingFrames) {
                confirmation = Confirmation::kConfirmed;
                break;
            }
        }
        if (confirmation == Confirmation::kNeedMoreData) return {};
        if (confirmation == Confirmation::kConfirmed) {
            SetBuffer(sync, first.GetFrameLength());
            return first;
        }
    }
} catch (const std::exception&) {
    return {};
}

AACHdr AACStreamDescriptor::FindConfirmedADTS(ByteSpan data, bool strict) {
    return FindConfirmed<AACHdr, AACParser>(data, strict);
}

LOASAudioSyncStreamHdr AACStreamDescriptor::FindConfirmedLOAS(ByteSpan data, bool strict) {
    return FindConfirmed<LOASAudioSyncStreamHdr, LOASParser>(data, strict);
}

bool AACStreamDescriptor::DetectADTS(ByteSpan data, bool strict) {
    adts = FindConfirmedADTS(data, strict);
    if (!SetDetected(adts.IsValid())) return false;
    if (adts.sbr_present) adts.sample_rate *= 2;
    if (adts.ps_present && adts.channels == 1) adts.channels = 2;
    return true;
}

bool AACStreamDescriptor::DetectLOAS(ByteSpan data, bool strict) {
    loas = FindConfirmedLOAS(data, strict);
    const AACAudioSpecificConfig& config = loas.GetFirstConfig();
    // A configuration without a sampling frequency is not valid, so a detected stream has one.
    if (!SetDetected(loas.IsValid() && config.samplingFrequency != 0)) return false;
    adts.channels = config.channels;
    adts.sample_rate = config.samplingFrequency;
    adts.aac_frame_length = static_cast<uint16_t>(loas.GetFrameLength());
    // The rate was checked above to be nonzero, and multiplying before dividing in 64 bits keeps
    // the fraction from being lost early.
    adts.duration = int64_t{kSamplesPerRawDataBlock} * SPL::kDurationUnitsPerSecond / adts.sample_rate;
    is_loas = 1;
    return true;
}

}  // namespace trovix::SPL_AAC
