/*
 * Gathers the frames and substreams that belong together into one access unit, and answers
 * questions about the whole from its parts. `Parse` tries a core at each position and otherwise
 * hands the bytes to `TakeSubstream`, which fills the slot of that index and moves on. A unit has
 * no length of its own, so its end is recognised from what comes next. The getters rely on the
 * validity of each part, as a slot may still hold fields of an earlier unit. Some of them ask the
 * core first, while others combine all parts.
 */
#include "parsers/dts/hd_frame.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace trovix::SPL_DTS {
namespace {

constexpr size_t kChunkIdSize = 8;
constexpr std::string_view kFileChunkIds[] = {"DTSHDHDR", "FILEINFO", "CORESSMD", "EXTSS_MD", "AUPR-HDR",
                                              "AUPRINFO", "NAVI-TBL", "BITSHVTB", "STRMDATA", "TIMECODE",
                                              "BUILDVER", "BLACKOUT", "BRANCHPT"};
/// nExtSSIndex is the top two bits of this byte.
constexpr size_t kIndexAt = 5;
constexpr uint32_t kSamplesPerDurationCode = 512;
constexpr uint32_t kDefaultSampleRate = 48000;

// `referenceClock` counts only when this unit's substream brought its static fields. Without them
// it may be a value carried over from an earlier unit.
bool carries_static_fields(const DTSHDSubStreamHeader& substream) {
    return substream.IsValid() && substream.bStaticFieldsPresent != 0;
}

}  // namespace

// Marks every part as absent before a parse, so that substreams of the last unit are not counted
// in the size or channels of this one.
void DTSHDFrame::Reset() {
    BaseHeaderSimple::Reset();
    core.Reset();
    for (DTSHDSubStreamHeader& substream : substreams) substream.Reset();
}

bool DTSHDFrame::IsFileChunkId(ByteSpan bytes) {
    // The comparison takes exactly eight bytes, so a chunk id cut short by the end of the data is
    // not recognised.
    if (bytes.size() < kChunkIdSize) return false;
    const std::string_view id(reinterpret_cast<const char*>(bytes.data()), kChunkIdSize);
    return std::ranges::find(kFileChunkIds, id) != std::end(kFileChunkIds);
}

bool DTSHDFrame::Parse(ByteSpan data) {
    Reset();
    ByteSpan rest = data;
    int first_index = -1;  // nExtSSIndex of the unit's first substream
    for (;;) {
        DTSHdr frame;
        if (frame.Parse(rest)) {
            // A second core ends the unit without being stored, so a stream of cores alone gives
            // one unit for each frame.
            if (core.IsValid()) return SetValid();  // the next unit's core
            if (first_index >= 0) return false;     // a core after the substreams of a unit without one
            core = frame;
            // The unit goes on after the core, or ends: either is known only from what follows.
            if (rest.size() <= core.GetFrameLength()) return SetNeedMoreData();
            rest = rest.subspan(core.GetFrameLength());
            continue;
        }
        // Comes before the substream attempt, since bytes too few to rule out a core cannot be
        // judged as anything else either.
        if (frame.NeedMoreData()) return SetNeedMoreData();
        switch (TakeSubstream(rest, first_index)) {
            case Step::kGoOn: continue;
            case Step::kComplete: return SetValid();
            case Step::kRefused: return false;
            case Step::kNeedMoreData: return SetNeedMoreData();
        }
    }
}

/// Takes the substream at the start of `rest` into its slot, and moves past it.
DTSHDFrame::Step DTSHDFrame::TakeSubstream(ByteSpan& rest, int& first_index) {
    // Parsed over what its slot holds, so that the fields of a header without static fields carry over.
    DTSHDSubStreamHeader substream = rest.size() > kIndexAt ? substreams[rest[kIndexAt] >> 6] : substreams[0];
    if (!substream.Parse(rest)) return substream.NeedMoreData() ? Step::kNeedMoreData : Step::kRefused;

    const auto index = static_cast<int>(substream.nExtSSIndex);
    // Indices may skip values but must not fall below the first. After 1, a 0 is refused; after 0
    // and 2, another 0 starts the next unit.
    if (first_index >= 0 && index < first_index) return Step::kRefused;
    // Returns before the slot is written, so that the next unit's substream does not replace the
    // one of this unit.
    if (index == first_index) return Step::kComplete;  // the next unit's first substream
    if (first_index < 0) first_index = index;
    substreams[substream.nExtSSIndex] = substream;

    rest = rest.subspan(substream.substreamSize);
    // A substream that ends exactly with the data completes the unit, whereas a core that does so
    // makes `Parse` ask for more.
    return rest.empty() || IsFileChunkId(rest) ? Step::kComplete : Step::kGoOn;
}

const DTSHDSubStreamHeader& DTSHDFrame::GetFirstValidSubStream() const {
    const auto* found = std::ranges::find_if(substreams, &DTSHDSubStreamHeader::IsValid);
    return found != substreams.end() ? *found : substreams[0];
}

uint32_t DTSHDFrame::GetBitsPerSample() const {
    if (core.IsValid()) return core.GetBitsPerSample();
    const DTSHDSubStreamHeader& substream = GetFirstValidSubStream();
    if (!substream.IsValid()) return 0;
    // For a substream with `lbrPresent` set, the depth comes from the lowest flag bit; otherwise
    // the first asset stands for all.
    if (substream.lbrPresent != 0) return (substream.lbrCompressionFlags & 1) != 0 ? 24 : 16;
    return substream.assets[0].bitResolution;
}

uint32_t DTSHDFrame::GetBitRate() const {
    if (core.IsValid()) return core.bitRate;
    const DTSHDSubStreamHeader& substream = GetFirstValidSubStream();
    if (!substream.IsValid() || substream.lbrPresent == 0) return 0;
    // The low nibble supplies bits 16 to 19 of the rate. A nibble of 1 with a low part of 0x7700
    // gives 0x17700, or 96000.
    return uint32_t{substream.lbrBitRateHighNibbles & 0x0Fu} << 16 | substream.lbrUnscaledBitRateLow;
}

int64_t DTSHDFrame::GetFrameDuration() const {
    if (core.IsValid()) return core.GetFrameDuration();
    const DTSHDSubStreamHeader& substream = GetFirstValidSubStream();
    if (!carries_static_fields(substream) || substream.referenceClock == 0) return 0;
    // The code is stored less one: 1 means 1024 samples, which at a clock of 48000 last 213333
    // units.
    const double samples = (substream.nuExSSFrameDurationCode + 1.0) * kSamplesPerDurationCode;
    return std::llround(samples * SPL::kDurationUnitsPerSecond / substream.referenceClock);
}

uint32_t DTSHDFrame::GetAccessUnitSize() const {
    uint32_t size = core.IsValid() ? core.GetFrameLength() : 0;
    for (const DTSHDSubStreamHeader& substream : substreams) {
        if (substream.IsValid()) size += substream.substreamSize;
    }
    return size;
}

uint32_t DTSHDFrame::GetSampleRate() const {
    uint32_t rate = core.IsValid() ? core.sampleRate : 0;
    for (const DTSHDSubStreamHeader& substream : substreams) {
        // The reference clock stands for the substream's rate here, so a core at 44100 with a
        // clock of 48000 gives 48000.
        if (carries_static_fields(substream)) rate = std::max<uint32_t>(rate, substream.referenceClock);
    }
    return rate != 0 ? rate : kDefaultSampleRate;
}

uint8_t DTSHDFrame::GetChannelCount() const {
    uint32_t channels = 0;
    // LFF adds a channel for 1 and 2 only. AMODE 9 has five channels, LFF 1 makes six, and an
    // asset of eight brings the sum to 14. Channels present in both core and asset are thus
    // counted twice.
    if (core.IsValid())
        channels = static_cast<uint32_t>(core.GetChannelCount()) + (core.LFF == 1 || core.LFF == 2);
    for (const DTSHDSubStreamHeader& substream : substreams) {
        if (!substream.IsValid()) continue;
        for (size_t asset = 0; asset < substream.nuNumAssets; ++asset)
            channels += substream.assets[asset].totalChannels;
    }
    return static_cast<uint8_t>(channels);
}

}  // namespace trovix::SPL_DTS
