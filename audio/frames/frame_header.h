// What the importer needs of one coded audio frame's header, for every format whose frames begin with a sync
// word. The parsers of each format do the reading; this only asks them and checks the answer against the
// stream.
#pragma once

#include <trovix/importer_info.h>

#include "platform/io/bytes.h"

namespace trovix {

/// Bytes that must be looked at to judge a header: enough for the AC-3 bit stream information.
constexpr size_t kFrameHeaderBytes = 64;

struct FrameHeader {
    uint32_t size = 0;  ///< Bytes of the whole frame, header included.
    int32_t samples = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    uint32_t layer = 0;  ///< MPEG audio: 1 to 3. ADTS: 0.
    uint32_t mpeg_id = 0;
    uint32_t bit_rate = 0;   ///< MPEG audio: bits per second, by the bitrate index.
    bool dependent = false;  ///< An E-AC-3 syncframe that belongs to the access unit before it.
    bool eac3 = false;
    uint8_t strmtyp = 0;  ///< E-AC-3: the kind of substream, and its number.
    uint8_t substreamid = 0;
    uint8_t acmod = 0;
    uint16_t chanmap = 0;  ///< Of a dependent substream; 0 without one.
};

/// The sync word of the audio type, as the reader's start-code search takes it.
struct SyncPattern {
    uint32_t mask = 0;
    uint32_t value = 0;
};
SyncPattern sync_pattern_of(const mpegInInfo& info);

/// Parses the header at the start of `bytes` as one of the stream's audio type (AAC in LOAS frames when the
/// stream is so described); false when it is none. Layers I to III pass for one another here, so that the
/// first header can tell them apart.
bool parse_frame_header(const mpegInInfo& info, ByteSpan bytes, FrameHeader& header);

/// Takes into the record the fields of a header, in the standard's byte order, that may change from frame
/// to frame of one stream: of MPEG audio those but the ID, layer and sampling frequency; of ADTS the bits
/// that a stream need not keep; of AC-3 crc1, bsid, frmsizecod and bsmod, of E-AC-3 bsid and frmsiz.
void record_frame_fields(mpegInInfo& info, ByteSpan bytes);
/// The same for a coded frame as the stream holds it, which the host has been given; a frame that does not
/// begin with the stream's sync word changes nothing.
void follow_frame_header(mpegInInfo& info, ByteSpan frame);

/// Whether a header belongs to the stream that the first header described: same format, rate and layer.
bool is_same_stream(const mpegInInfo& info, const FrameHeader& header);

/// Whether the frame is one that the importer steps through and decodes: of E-AC-3, the syncframes of the
/// first header's substream, and of AC-3 with E-AC-3 extensions, the AC-3 syncframes.
bool is_stepped_frame(const mpegInInfo& info, const FrameHeader& header);

/// Whether the syncframe `next` belongs to the E-AC-3 access unit that the independent syncframe `first`
/// begins: every syncframe up to the next of the first one's substream, or the next AC-3 frame (ATSC A/52
/// E.1.2.1).
bool continues_eac3_unit(const FrameHeader& first, const FrameHeader& next);
/// The channels that a dependent substream adds to the program of `independent`: those of its chanmap that
/// the independent substream's audio coding mode does not hold already (ATSC A/52 E.1.3.1.8, table E1.4).
uint32_t added_channels(const FrameHeader& independent, const FrameHeader& dependent);

}  // namespace trovix
