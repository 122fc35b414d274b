// The byte seek of the splitter and the transport-stream forms: the reader on the first audio frame at or
// after a byte, and the time at which it plays.
#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/audio_frames.h"

namespace trovix {
namespace {

/// Uncompressed audio has no frames to find: the packet that the reader enters tells the time.
Status seek_pcm_byte(mpegInInfo& info, int64_t byte) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = audio_reader_of(info);
    if (!reader.seek_stream_reader(byte) || reader.refill_stream_buffer().empty()) {
        info.context->host.fail("No audio frame after seek byte");
        return kEnd;
    }
    audio.seek_target_time = static_cast<double>(reader.packet().time);
    audio.seek_position = reader.packet_position();
    return kOk;
}

}  // namespace

Status seek_audio_byte(mpegInInfo& info, int64_t byte) {
    AudioState& audio = audio_of(info);
    if (byte > audio.stream.audio_end_byte) {
        info.context->host.fail("Seek position is past the end of the file");
        return kEnd;
    }
    audio_reader_of(info).error = false;
    // Samples are counted again from wherever the reader is put.
    audio.sample_buffer.clear();
    audio.silence_resync = true;
    if (is_uncompressed_audio(info.audio_type)) return seek_pcm_byte(info, byte);
    if (sync_audio_at_byte(info, byte) != kOk) {
        info.context->host.fail("No audio frame found after seek byte");
        return kEnd;
    }
    audio.seek_target_time = audio.frame.audio_frame_time;
    audio.seek_position = audio.frame.frame_packet_position;
    return kOk;
}

}  // namespace trovix
