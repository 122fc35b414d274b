// Recognises AAC in ADTS or LOAS frames from the first bytes of a stream.
#pragma once

#include "parsers/aac/adts_header.h"
#include "parsers/aac/loas_header.h"
#include "parsers/base/stream_detector.h"

namespace trovix::SPL_AAC {

/// A stream is detected at a frame that is followed by 5 more of the same sample rate and channels, or by as
/// many as the data holds when it ends first; at least one must follow unless `strict` is false and the
/// frame begins the data. The configuration bytes are the first frame.
class AACStreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// Afterwards `adts` holds the stream's format; with SBR its sample rate is the output's, twice the
    /// header's, and with parametric stereo a single channel counts as two.
    bool DetectADTS(ByteSpan data, bool strict);
    /// Afterwards `loas` holds the first frame's header, and `adts` the stream's channels, sample rate,
    /// frame length and frame duration, but not its status.
    bool DetectLOAS(ByteSpan data, bool strict);

    /// The first frame of the confirmed ADTS stream, or a header that is not valid.
    AACHdr FindConfirmedADTS(ByteSpan data, bool strict);
    LOASAudioSyncStreamHdr FindConfirmedLOAS(ByteSpan data, bool strict);

    AACHdr adts;
    uint8_t is_loas = 0;  ///< A LOAS stream was detected once.
    LOASAudioSyncStreamHdr loas;
    /// Where the last search stopped: at the sync of the frame it examined last, or a sync window before the
    /// end when it found no further sync.
    const uint8_t* start = nullptr;

private:
    template <class Header, class Parser>
    Header FindConfirmed(ByteSpan data, bool strict);
};

}  // namespace trovix::SPL_AAC
