#include "modules/demux_core/audio_lengths.h"

#include <algorithm>

#include "modules/demux_core/adts.h"
#include "parsers/dts/core_header.h"

namespace trovix::demux {
namespace {

constexpr int64_t kAc3FrameSamples = 1536;
constexpr int64_t kAudioBlockSamples = 256;  // E-AC-3 and DTS frames hold whole numbers of these.
constexpr uint32_t kAmrFramesPerSecond = 50;

int64_t mpeg_audio_frame_samples(const Track& track) {
    if (track.audio.format_code == 1) return 384;
    return track.audio.format_code == 3 && track.stream_type == STREAM_MPEG2_AUDIO ? 576 : 1152;
}

int64_t wma_frame_samples(const AVCodecParameters& codec) {
    if (codec.sample_rate <= 16000) return 512;
    const int highest_rate_of_1024 = codec.codec_id == AV_CODEC_ID_WMAV1 ? 32000 : 22050;
    return codec.sample_rate <= highest_rate_of_1024 ? 1024 : 2048;
}

/// 0 where the codec and the size don't tell.
int64_t length_by_codec(const Track& track, AVCodecParameters& codec, int32_t size) {
    switch (track.stream_type) {
        case STREAM_MPEG1_AUDIO:
        case STREAM_MPEG2_AUDIO: return mpeg_audio_frame_samples(track);
        case STREAM_AAC_ADTS: return kAacFrameSamples;
        case STREAM_AC3: return kAc3FrameSamples;
        default:
            return track.stream_type >= STREAM_PCM_FIRST ? av_get_audio_frame_duration2(&codec, size) : 0;
    }
}

/// What every packet's length is a multiple of.
int64_t length_step(const Track& track, const AVCodecParameters& codec) {
    switch (track.stream_type) {
        case STREAM_EAC3:
        case STREAM_DTS: return kAudioBlockSamples;
        case STREAM_AMR: return std::max(track.audio.sample_rate / kAmrFramesPerSecond, 1U);
        case STREAM_WMA: return wma_frame_samples(codec);
        default: return 1;
    }
}

// Rounding the distance from the first packet, not from the previous one, keeps errors from adding up.
std::vector<int64_t> lengths_by_times(const Track& track, int64_t step) {
    constexpr int64_t kLongestPacket = 1 << 24;
    const double steps_per_tick = track.audio.sample_rate / static_cast<double>(kTicksPerSecond * step);
    const auto samples_in = [&](int64_t ticks) {
        return int64_t{rounded<int32_t>(static_cast<double>(ticks) * steps_per_tick)} * step;
    };
    std::vector<int64_t> lengths;
    lengths.reserve(track.samples.size());
    int64_t total = 0;
    for (size_t next = 1; next < track.samples.size(); ++next) {
        const int64_t end = samples_in(track.samples[next].time - track.samples[0].time);
        lengths.push_back(std::clamp<int64_t>(end - total, 0, kLongestPacket));
        total += lengths.back();
    }
    // A container states the last packet's duration without the padding that is decoded with it.
    lengths.push_back(lengths.empty() ? std::max(samples_in(track.samples[0].duration), step)
                                      : lengths.back());
    return lengths;
}

}  // namespace

int32_t dts_packet_length(ByteSpan packet) {
    constexpr int32_t kSamplesPerBlock = 32;
    int32_t length = 0;
    // Core frames of the 16-bit form follow one another by their sizes; an extension substream after one
    // belongs to it and adds no samples.
    for (size_t at = 0; at < packet.size();) {
        SPL_DTS::DTSHdr header;
        if (!header.Parse(packet.subspan(at))) break;
        length += (int32_t{header.NBLKS} + 1) * kSamplesPerBlock;
        if (header.fourteenBitForm) break;
        at += header.GetFrameLength();
    }
    return length;
}

std::vector<int64_t> audio_packet_lengths(const Track& track, AVCodecParameters& codec) {
    // Frames that state their length are counted by it: an AVI file's times for them follow its bytes.
    if (std::ranges::all_of(track.samples, [](const Sample& sample) { return sample.coded_length > 0; })) {
        std::vector<int64_t> lengths;
        lengths.reserve(track.samples.size());
        for (const Sample& sample : track.samples) lengths.push_back(sample.coded_length);
        return lengths;
    }
    int32_t last_size = track.samples[0].size;
    int64_t last_length = length_by_codec(track, codec, last_size);
    if (last_length <= 0) return lengths_by_times(track, length_step(track, codec));
    // Packets of one size, as most are, have one length.
    std::vector<int64_t> lengths;
    lengths.reserve(track.samples.size());
    for (const Sample& sample : track.samples) {
        if (sample.size != last_size) {
            last_size = sample.size;
            last_length = length_by_codec(track, codec, last_size);
        }
        lengths.push_back(last_length);
    }
    return lengths;
}

}  // namespace trovix::demux
