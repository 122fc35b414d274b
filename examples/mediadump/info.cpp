/*
 * Turns the library's record into key=value lines on standard output and changes nothing in it.
 * The info command uses it in two steps: print_streams after the probe, then print_open_file after
 * the open, whose results it shows. Some lines depend on a condition, such as the packet size or
 * the details of a video that is present, so a program that reads the output has to go by the keys
 * and not by line positions.
 */
#include "info.h"

#include <cinttypes>
#include <cstdio>

namespace mediadump {
namespace {

// Gives a kind a readable name. Several kinds can share one, and a kind without a case becomes
// "other"; print_streams prints the number as well, so the exact kind is still known.
const char* kind_name(uint32_t kind) {
    switch (kind) {
        case MPEGIN_KIND_ELEMENTARY: return "elementary";
        case MPEGIN_KIND_MPEG1_SYSTEM: return "mpeg1-system";
        case MPEGIN_KIND_MPEG2_PROGRAM: return "mpeg2-program";
        case MPEGIN_KIND_TRANSPORT: return "mpeg2-transport";
        case MPEGIN_KIND_MXF_LONG_GOP:
        case MPEGIN_KIND_MXF_D10: return "mxf";
        case MPEGIN_KIND_MP4: return "mp4";
        case MPEGIN_KIND_DMF: return "avi-matroska";
        case MPEGIN_KIND_ASF: return "asf";
        default: return "other";
    }
}

// One row of the table in print_streams. It owns nothing: the pointers lead into the caller's
// mpegInInfo, so a row must not outlive that record.
struct StreamList {
    const char* name;
    const mpegInStreamSummary* streams;
    uint32_t count;
    const mpegInStreamIds* ids;
};

// Uses the list's name as the prefix of its keys. Two AC-3 streams give ac3_streams=2 and ac3_ids,
// then lines that begin with ac3.1. and ac3.2.; an empty list still prints its count of 0 and its
// mask.
void print_list(const StreamList& list) {
    std::printf("%s_streams=%u\n", list.name, list.count);
    std::printf("%s_ids=0x%08x\n", list.name, list.ids->mask);
    for (uint32_t i = 0; i < list.count; ++i) {
        const mpegInStreamSummary& stream = list.streams[i];
        const char* name = list.name;
        // The keys count from 1, so streams[0] is printed as number 1.
        const unsigned number = i + 1;
        std::printf("%s.%u.stream_type=%u\n", name, number, stream.stream_type);
        std::printf("%s.%u.pid=%u\n", name, number, stream.pid);
        // Identifiers of this sort are in hexadecimal, unlike the pid above: 224 comes out as
        // 0xe0.
        std::printf("%s.%u.stream_id=0x%02x\n", name, number, stream.stream_id);
        // A zero is left out rather than printed, so a missing key means that the field is 0.
        if (stream.sub_stream_id)
            std::printf("%s.%u.sub_stream_id=0x%02x\n", name, number, stream.sub_stream_id);
        // The key says program, but the value is the summary's entry_tag.
        std::printf("%s.%u.program=%u\n", name, number, stream.entry_tag);
    }
}

// The cast comes before the division so that parts of a second survive: half of
// TROVIX_TICKS_PER_SECOND gives 0.5, printed as 0.500000.
double seconds(int64_t ticks) { return static_cast<double>(ticks) / TROVIX_TICKS_PER_SECOND; }

}  // namespace

void print_streams(const mpegInInfo& info) {
    std::printf("container=%s\n", kind_name(info.stream_kind));
    std::printf("stream_kind=%u\n", info.stream_kind);
    // A transport packet has 188 bytes, and ts_packet_extra is added to that: an extra of 4 gives
    // 192. Other containers get no such line.
    if (info.stream_kind == MPEGIN_KIND_TRANSPORT)
        std::printf("packet_size=%u\n", 188 + info.ts_packet_extra);
    // The order of the rows is the order of the output. The name, streams, count and ids in a row
    // must belong to the same kind, as the compiler cannot tell a mixed-up row from a right one.
    const StreamList lists[] = {
        {"video", info.video_streams, info.video_stream_count, &info.video_ids},
        {"mpeg_audio", info.audio_streams, info.audio_stream_count, &info.audio_ids},
        {"ac3", info.ac3_streams, info.ac3_stream_count, &info.ac3_ids},
        {"dts", info.dts_streams, info.dts_stream_count, &info.dts_ids},
        {"lpcm", info.lpcm_streams, info.lpcm_stream_count, &info.lpcm_ids},
        {"pcm", info.pcm_streams, info.pcm_stream_count, &info.pcm_ids},
        {"sdds", info.sdds_streams, info.sdds_stream_count, &info.sdds_ids},
        {"amr", info.amr_streams, info.amr_stream_count, &info.amr_ids},
        {"wma", info.wma_streams, info.wma_stream_count, &info.wma_ids},
        {"subpicture", info.subpic_streams, info.subpic_count, &info.subpic_ids},
    };
    for (const StreamList& list : lists) print_list(list);
}

void print_open_file(const mpegInInfo& info) {
    std::printf("stream_class=%u\n", info.stream_class);
    std::printf("video_present=%u\n", info.video_present);
    // The presence flag is printed in either case, while the details follow only when it is set,
    // so a reader should look at the flag first.
    if (info.video_present) {
        std::printf("video_stream=%d\n", info.video_stream);
        std::printf("width=%u\n", info.width);
        std::printf("height=%u\n", info.height);
        // Six significant digits without trailing zeros: 30000/1001 is printed as 29.97 and 25 as
        // 25.
        std::printf("frame_rate=%.6g\n", info.frame_rate);
        std::printf("frame_count=%u\n", info.frame_count);
        std::printf("video_start=%.6f\n", seconds(info.video_start_time));
        std::printf("video_end=%.6f\n", seconds(info.video_end_time));
    }
    std::printf("audio_present=%u\n", info.audio_present);
    // Nothing below tests audio_type. The lines for MPEG, AAC, LPCM, AC-3 and PCM come out
    // together whatever the audio is, so they have to be read along with audio_type.
    if (info.audio_present) {
        std::printf("audio_type=%u\n", info.audio_type);
        std::printf("sample_rate=%u\n", info.sample_rate);
        std::printf("channels=%u\n", info.channels);
        std::printf("bits_per_sample=%u\n", info.bits_per_sample);
        std::printf("float_samples=%u\n", info.float_samples);
        std::printf("bytes_per_sample_frame=%u\n", info.bytes_per_sample_frame);
        // PRId64 supplies the right length modifier for a 64-bit integer, which differs between
        // platforms.
        std::printf("total_samples=%" PRId64 "\n", info.total_samples);
        std::printf("audio_ready=%u\n", info.audio_ready);
        std::printf("audio_start=%.6f\n", seconds(info.audio_start_time));
        std::printf("audio_end=%.6f\n", seconds(info.audio_end_time));
        // The fields of the first header, under the names of the record.
        std::printf("audio_bit_rate=%u\n", info.audio_bit_rate);
        // Printed as it stands in the record, even below 1; the samples command counts such a
        // value as 1.
        std::printf("samples_per_frame=%d\n", info.samples_per_frame);
        std::printf("max_audio_frame_bytes=%u\n", info.max_audio_frame_bytes);
        std::printf("stereo=%u\n", info.stereo);
        std::printf("audio_layer=%u\n", info.audio_layer);
        std::printf("channel_mode=%u\n", info.channel_mode);
        std::printf("variable_frame_size=%u\n", info.variable_frame_size);
        std::printf("mpeg_id=%u\n", info.mpeg_id);
        std::printf("mpeg_layer=%u\n", info.mpeg_layer);
        std::printf("protection_absent=%u\n", info.protection_absent);
        std::printf("mpeg_bitrate_index=%u\n", info.mpeg_bitrate_index);
        std::printf("sampling_index=%u\n", info.sampling_index);
        std::printf("padding=%u\n", info.padding);
        std::printf("mpeg_private=%u\n", info.mpeg_private);
        std::printf("mpeg_mode_extension=%u\n", info.mpeg_mode_extension);
        std::printf("mpeg_copyright=%u\n", info.mpeg_copyright);
        std::printf("mpeg_original=%u\n", info.mpeg_original);
        std::printf("mpeg_emphasis=%u\n", info.mpeg_emphasis);
        std::printf("aac_profile=%u\n", info.aac_profile);
        std::printf("adts_home=%u\n", info.adts_home);
        std::printf("adts_copyright_start=%u\n", info.adts_copyright_start);
        std::printf("adts_raw_blocks=%u\n", info.adts_raw_blocks);
        std::printf("aac_frame_bytes=%u\n", info.aac_frame_bytes);
        std::printf("adts_buffer_fullness=%u\n", info.adts_buffer_fullness);
        std::printf("lpcm_emphasis=%u\n", info.lpcm_emphasis);
        std::printf("lpcm_mute=%u\n", info.lpcm_mute);
        std::printf("lpcm_quantization=%u\n", info.lpcm_quantization);
        std::printf("lpcm_frequency=%u\n", info.lpcm_frequency);
        std::printf("lpcm_channels_code=%u\n", info.lpcm_channels_code);
        std::printf("lpcm_dynamic_range=%u\n", info.lpcm_dynamic_range);
        std::printf("ac3_crc1=%u\n", info.ac3_crc1);
        std::printf("ac3_fscod=%u\n", info.ac3_fscod);
        std::printf("ac3_frmsizecod=%u\n", info.ac3_frmsizecod);
        std::printf("ac3_bsmod=%u\n", info.ac3_bsmod);
        std::printf("eac3_strmtyp=%u\n", info.eac3_strmtyp);
        std::printf("eac3_substreamid=%u\n", info.eac3_substreamid);
        std::printf("eac3_frmsiz=%u\n", info.eac3_frmsiz);
        std::printf("eac3_fscod2=%u\n", info.eac3_fscod2);
        std::printf("eac3_numblkscod=%u\n", info.eac3_numblkscod);
        std::printf("ac3_bsid=%u\n", info.ac3_bsid);
        std::printf("ac3_acmod=%u\n", info.ac3_acmod);
        std::printf("ac3_lfeon=%u\n", info.ac3_lfeon);
        std::printf("ac3_with_extension=%u\n", info.ac3_with_extension);
        std::printf("ac3_frame_prefix=%u\n", info.ac3_frame_prefix);
        // addbsil + 1 bytes: 0 and one zero byte when the frame carries none.
        std::printf("ac3_addbsil=%u\nac3_addbsi=", info.ac3_addbsil);
        // The <= matches a field that is one less than the number of bytes: 3 prints four bytes,
        // eight digits. The second test ends the loop at the end of the array whatever the field
        // says.
        for (uint32_t i = 0; i <= info.ac3_addbsil && i < sizeof info.ac3_addbsi; ++i)
            std::printf("%02x", info.ac3_addbsi[i]);
        std::printf("\n");
        std::printf("pcm_header_code=%u\n", info.pcm_header_code);
        std::printf("pcm_header=");
        // Prints the whole array, with no length field to shorten it, so this value has the same
        // width for any file.
        for (const uint8_t byte : info.pcm_header_bytes) std::printf("%02x", byte);
        std::printf("\n");
        std::printf("pcm_big_endian=%u\n", info.pcm_big_endian);
        std::printf("audio_header=");
        // Here the size field sets the length, capped at the array's own size. A size of 0 leaves
        // the key with an empty value.
        for (uint32_t i = 0; i < info.audio_header_size && i < sizeof info.audio_header_bytes; ++i)
            std::printf("%02x", info.audio_header_bytes[i]);
        std::printf("\n");
    }
    // Stands outside the blocks above, so it is printed for a file without video or audio too.
    std::printf("subpicture_present=%u\n", info.subpic_present);
}

}  // namespace mediadump
