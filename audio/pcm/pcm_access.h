// What audio access asks of the formats that the library converts itself.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"
#include "platform/io/bytes.h"

namespace trovix {

// DVD LPCM, and beside it every stream of the PCM table.

/// Describe the stream, the reader standing at its start.
Status init_audio_lpcm(mpegInInfo& info);
/// From the container's entry of the selected stream.
Status init_audio_container_pcm(mpegInInfo& info);
/// The selected audio is one of a container's uncompressed streams, which this library converts itself.
bool reads_container_pcm(mpegInInfo& info);
Status init_audio_pcm_descriptor(mpegInInfo& info);

/// The stream is read by its PES packets: DVD LPCM, HDMV LPCM, SMPTE 302M, or a container's PCM.
bool reads_pcm_packets(mpegInInfo& info);
/// Its packet list, start, end and length from the first `count` entries of a loaded audio index.
Status measure_indexed_pcm(mpegInInfo& info, uint32_t count);

Status scan_audio_range_lpcm(mpegInInfo& info);
Status scan_audio_range_aes3(mpegInInfo& info);
Status build_audio_index_lpcm(mpegInInfo& info);
Status build_audio_index_aes3(mpegInInfo& info);

/// The 20-byte PCM format record in `audio_header_bytes` (a wave format of tag 1, little-endian), the
/// packet header bytes in `pcm_header_bytes` with `pcm_header_code`, and the bit rate of the delivered
/// samples; from the description that the stream's set-up wrote.
void write_pcm_format_record(mpegInInfo& info, ByteSpan packet_header);

/// The payload bytes of the stream's first packet, 0 when there is none: the block of ADPCM whose container
/// gives no block alignment, which holds one block a packet.
uint32_t first_packet_payload(mpegInInfo& info);

/// Install the sample operations.
Status set_audio_functions_lpcm(mpegInInfo& info);
Status set_audio_functions_pcm(mpegInInfo& info);

/// As SeekSamples, which has checked the arguments, set `current_sample` and emptied the sample buffer.
int32_t seek_lpcm_sample(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);
int32_t seek_aes3_sample(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);

/// The sample operation of the streams described by init_audio_lpcm and init_audio_pcm_descriptor, and of
/// those whose layout set_audio_functions_pcm chose.
int32_t read_mpeg_pcm_samples(mpegInInfo& info, uint8_t* destination, int32_t count);

}  // namespace trovix
