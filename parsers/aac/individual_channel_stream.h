// individual_channel_stream() of ISO/IEC 14496-3, 4.4.2.7: read element by element and dropped, for a walk
// through a raw data block that reconstructs no audio.
#pragma once

#include "parsers/aac/tables.h"
#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_AAC {

enum WindowSequence : uint8_t {
    ONLY_LONG_SEQUENCE = 0,
    LONG_START_SEQUENCE = 1,
    EIGHT_SHORT_SEQUENCE = 2,
    LONG_STOP_SEQUENCE = 3,
};

enum AudioObjectType : uint8_t { AOT_AAC_MAIN = 1, AOT_AAC_LC = 2, AOT_AAC_SSR = 3, AOT_AAC_LTP = 4 };

/// Where a channel stands in its element; only the second channel of a pair may use intensity stereo.
enum class ChannelRole : uint8_t { kSingle, kFirstOfPair, kSecondOfPair, kLfe };

/// One channel of a channel element, with what its syntax depends on. Every operation answers false at the
/// first value the syntax does not allow and leaves the reader where that value ended; running out of data is
/// left to the reader's error flag.
class AACChannelStream {
public:
    static constexpr size_t kMaxWindowGroups = 8;
    static constexpr size_t kMaxBands = 64;

    /// `sampling_frequency_index` must be below `kSamplingFrequencyIndexCount`.
    AACChannelStream(uint8_t audio_object_type, uint8_t sampling_frequency_index, ChannelRole role);

    /// ics_info(). With `second`, the second channel of a pair with a common window, which receives the
    /// window, the bands and the grouping of this one.
    bool ParseIcsInfo(SPL::BitstreamReader& reader, AACChannelStream* second = nullptr);

    /// individual_channel_stream(common_window, 0): with a common window, ics_info() was read for the pair.
    bool ParseIndividualChannelStream(SPL::BitstreamReader& reader, bool common_window);

    uint8_t max_sfb() const { return max_sfb_; }
    uint8_t num_window_groups() const { return num_window_groups_; }
    bool is_eight_short() const { return window_sequence_ == EIGHT_SHORT_SEQUENCE; }

private:
    uint8_t window_count() const { return is_eight_short() ? 8 : 1; }

    /// ltp_data() of a long window.
    void ParseLtpData(SPL::BitstreamReader& reader);
    bool ParseSectionData(SPL::BitstreamReader& reader);
    bool ParseScaleFactorData(SPL::BitstreamReader& reader, uint8_t global_gain);
    bool ParsePulseData(SPL::BitstreamReader& reader);
    void ParseTnsData(SPL::BitstreamReader& reader);
    bool SkipSpectralData(SPL::BitstreamReader& reader);

    uint8_t audio_object_type_;
    uint8_t sampling_frequency_index_;
    ChannelRole role_;
    uint8_t window_sequence_ = ONLY_LONG_SEQUENCE;
    uint8_t window_shape_ = 0;
    uint8_t max_sfb_ = 0;
    uint8_t num_window_groups_ = 1;
    uint8_t window_group_length_[kMaxWindowGroups] = {1};
    ScalefactorBands bands_;
    uint8_t sect_cb_[kMaxWindowGroups][kMaxBands] = {};
};

}  // namespace trovix::SPL_AAC
