// DTS and DTS-HD, which the importer never decodes: the set-up from the first frames, the frame operations
// over the parser manager's access units, and the pass-through of whole frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/parsing/parsed_audio.h"
#include "parsers/dts/core_descriptor.h"
#include "parsers/dts/hd_descriptor.h"

namespace trovix {
namespace {

// The same number serves as the size of the peek at open and as the threshold for strict
// detection, so a change here moves both.
constexpr size_t kDetectionBytes = 32768;
// Frame durations come in units of 100 ns, ten million to the second.
constexpr double kDurationUnitsPerSecond = 1e7;

// Bytes beyond the size of the record's array are dropped, and audio_header_size tells how many
// were kept.
void keep_header_bytes(mpegInInfo& info, ByteSpan bytes) {
    const size_t kept = std::min(bytes.size(), sizeof info.audio_header_bytes);
    std::memcpy(info.audio_header_bytes, bytes.data(), kept);
    info.audio_header_size = static_cast<uint32_t>(kept);
}

/// The description from a DTS-HD access unit, or a core frame read as one.
bool describe_dts_hd(mpegInInfo& info, ByteSpan head, bool strict, uint32_t& bit_rate) {
    SPL_DTS::DTSHDStreamDescriptor descriptor;
    // A failed detection returns before anything is written to the record, so the core description
    // can be tried next on the same bytes.
    if (!descriptor.Detect(head, strict)) return false;
    const SPL_DTS::DTSHDFrame& frame = descriptor.header;
    keep_header_bytes(info, descriptor.GetBuffer());
    info.bits_per_sample = frame.GetBitsPerSample() & 0xFF;
    info.channels = frame.GetChannelCount();
    // Rounded because a duration in whole units is seldom exact: 106666 units at 48000 Hz come to
    // 511.997 samples, which must count as 512 and not 511. The rate has to be set before this
    // line.
    info.sample_rate = frame.GetSampleRate();
    info.samples_per_frame = static_cast<int32_t>(std::llround(static_cast<double>(frame.GetFrameDuration()) *
                                                               info.sample_rate / kDurationUnitsPerSecond));
    info.max_audio_frame_bytes = frame.GetAccessUnitSize();
    bit_rate = frame.GetBitRate();
    return true;
}

bool describe_dts_core(mpegInInfo& info, ByteSpan head, bool strict, uint32_t& bit_rate) {
    SPL_DTS::DTSStreamDescriptor descriptor;
    if (!descriptor.Detect(head, strict)) return false;
    const SPL_DTS::DTSHdr& core = descriptor.header;
    keep_header_bytes(info, descriptor.GetBuffer());
    info.bits_per_sample = core.GetBitsPerSample();
    // The low frequency channel is counted apart from the main ones: 5 channels with LFF set give
    // 6.
    info.channels = static_cast<uint32_t>(core.GetChannelCount()) + (core.LFF ? 1 : 0);
    info.sample_rate = core.sampleRate;
    // NBLKS holds one less than the number of blocks of 32 samples, so 15 gives 16 * 32 = 512.
    info.samples_per_frame = (int32_t{core.NBLKS} + 1) * 32;
    info.max_audio_frame_bytes = core.GetFrameLength();
    bit_rate = static_cast<uint32_t>(core.bitRate);
    return true;
}

/// Moves the front access unit's description into the current frame and answers it.
au_struct take_access_unit(mpegInInfo& info) {
    // The list must hold at least one unit, so callers go through fill_dts_frame_list first. The
    // unit is copied because pop_front ends the life of the element that front refers to.
    ParsedAudio& parsed = audio_of(info).parsed;
    const au_struct unit = parsed.access_unit_fifo.front();
    parsed.access_unit_fifo.pop_front();
    AudioFrame& frame = audio_of(info).frame;
    frame.size = 0;  // Nothing of it is left to read: its bytes are in the manager.
    frame.samples = info.samples_per_frame;
    frame.frame_position = unit.file_offset;
    // An elementary stream's frame is named by its own byte, as its index entries name it.
    frame.frame_packet_position = has_packets(info) ? unit.packet_position : unit.file_offset;
    // Any negative time stamp becomes kNoTime.
    frame.audio_frame_time = unit.pts >= 0 ? static_cast<double>(unit.pts) : kNoTime;
    return unit;
}

// Steps one unit without handing out its bytes. Taking the unit removes only its description, so
// the ring has to be moved on by the same size, or the next unit would be paired with these bytes.
Status get_next_audio_frame_dts(mpegInInfo& info) {
    if (const Status filled = fill_dts_frame_list(info); filled != kOk) return filled;
    const au_struct unit = take_access_unit(info);
    audio_of(info).parsed.parser_manager->ring_skip(unit.size);
    return kOk;
}

// Nothing is left to pass over, since the step above has already consumed the unit and its bytes.
// The index scan still calls this after each frame it finds.
Status skip_audio_frame_dts(mpegInInfo&) { return kOk; }

// Here `count` and the result are whole coded frames, not samples. The frames are packed end to
// end, and `destination` must have room for them all, as no capacity is passed.
int32_t get_next_audio_samples_DTS_PT(mpegInInfo& info, uint8_t* destination, int32_t count) {
    const Host& host = info.context->host;
    // Cleared first, so that a call that fails part way reports no bytes.
    info.coded_bytes_returned = 0;
    info.bytes_returned = 0;
    uint32_t written = 0;
    int32_t frames = 0;
    for (; frames < count; ++frames) {
        const Status filled = fill_dts_frame_list(info);
        // The end of the data is no failure: the frames gathered so far are returned, or 0 when
        // there are none.
        if (filled == kEnd) break;
        if (filled != kOk) {
            host.fail("get_next_audio_samples_DTS_PT(), error %d", static_cast<int>(filled));
            return kSamplesFailed;
        }
        const au_struct unit = take_access_unit(info);
        // A nonzero answer from the copy means failure.
        if (audio_of(info).parsed.parser_manager->ring_copy_out(destination + written, unit.size)) {
            host.fail("Unable to fetch frame from parser manager");
            return kSamplesFailed;
        }
        // The time stamp reported is that of the first frame of the call; later frames do not
        // change it.
        if (frames == 0) info.first_sample_pts = unit.pts;
        written += unit.size;
        info.current_sample += info.samples_per_frame;
    }
    if (frames == 0) info.first_sample_pts = kNoTime;
    info.coded_bytes_returned = written;
    info.bytes_returned = static_cast<int32_t>(written);
    return frames;
}

// Nothing is decoded ahead for pass-through, so this writes nothing and answers 0.
int32_t decode_first_audio_frame_dts(mpegInInfo&, uint8_t*, int32_t, int32_t) { return 0; }

}  // namespace

Status init_audio_dts(mpegInInfo& info) {
    const ByteSpan head = audio_reader_of(info).peek(kDetectionBytes);
    if (head.empty()) return info.context->host.fail("Unable to find a DTS header");
    // A stream shorter than the buffer is taken on fewer frames.
    const bool strict = head.size() >= kDetectionBytes;
    uint32_t bit_rate = 0;
    // The core description is tried only when the DTS-HD one fails, and it then fills the same
    // fields.
    if (!describe_dts_hd(info, head, strict, bit_rate) && !describe_dts_core(info, head, strict, bit_rate)) {
        return kFailed;
    }
    // The index and time calculations divide by the rate and multiply by the samples per frame, so
    // a description lacking either is refused before audio_type is set.
    if (info.channels == 0 || info.sample_rate == 0 || info.samples_per_frame <= 0) return kFailed;
    info.stereo = info.channels > 1 ? 1 : 0;
    // Any depth other than 16 bits takes 3 bytes a sample: six channels of 24 bits make 18.
    info.bytes_per_sample_frame = (info.bits_per_sample == 16 ? 2 : 3) * info.channels;
    info.audio_bit_rate = bit_rate / 1000;
    info.audio_layer = 0;
    info.variable_frame_size = 1;
    info.audio_type = AUDIO_DTS;
    return kOk;
}

// True only when a unit begins exactly at `byte`. That unit stays at the front of the list, so the
// next step returns it. The reader has been moved even when the answer is false.
bool dts_frame_at(mpegInInfo& info, int64_t byte) {
    if (!audio_reader_of(info).seek_stream_reader(byte)) return false;
    audio_of(info).frame = AudioFrame{};
    if (fill_dts_frame_list(info) != kOk) return false;
    const std::deque<au_struct>& units = audio_of(info).parsed.access_unit_fifo;
    return !units.empty() && units.front().file_offset == byte;
}

void install_dts_frame_functions(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_frame = get_next_audio_frame_dts;
    functions.skip_audio_frame = skip_audio_frame_dts;
}

// Replaces only the calls that deliver samples; stepping through frames is installed separately
// above.
Status install_dts_pt_reader(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_samples = get_next_audio_samples_DTS_PT;
    functions.decode_first_audio_frame = decode_first_audio_frame_dts;
    return kOk;
}

}  // namespace trovix
