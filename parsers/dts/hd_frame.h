// A DTS-HD access unit: an optional core frame followed by up to four extension substreams (ETSI TS 102 114
// clause 7).
#pragma once

#include "parsers/dts/core_header.h"
#include "parsers/dts/substream_header.h"

namespace trovix::SPL_DTS {

class DTSHDFrame : public SPL::BaseHeaderSimple {
public:
    DTSHdr core;  ///< Counts only when valid.
    /// By nExtSSIndex; a slot that the last access unit did not carry is not valid.
    std::array<DTSHDSubStreamHeader, kMaxSubstreams> substreams;

    /// Parses the access unit that begins at `data`. It ends where the next one begins, at the end of the
    /// data, or before a chunk of a DTS-HD file, so the bytes after it are needed too.
    bool Parse(ByteSpan data);
    void Reset() override;

    /// One of the 8-byte chunk ids of a DTS-HD file.
    static bool IsFileChunkId(ByteSpan bytes);

    /// The first valid substream, or else slot 0.
    const DTSHDSubStreamHeader& GetFirstValidSubStream() const;

    uint32_t GetBitsPerSample() const;
    uint32_t GetBitRate() const;
    /// In 100-ns units; 0 when unknown.
    int64_t GetFrameDuration() const;
    uint32_t GetAccessUnitSize() const;
    /// The highest rate of the core and the substreams, or 48000 when none is known.
    uint32_t GetSampleRate() const;
    /// Of the core, its LFE channel and every asset of every substream.
    uint8_t GetChannelCount() const;

    uint32_t GetFrameLength() const { return GetAccessUnitSize(); }

private:
    enum class Step { kGoOn, kComplete, kRefused, kNeedMoreData };
    Step TakeSubstream(ByteSpan& rest, int& first_index);
};

}  // namespace trovix::SPL_DTS
