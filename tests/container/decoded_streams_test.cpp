// Stream instances in decoded mode give the pictures and samples that ffmpeg decodes from the same files.
#include <gtest/gtest.h>
#include <trovix/container.h>
#include <trovix/frame_desc.h>
#include <trovix/module/audio_decoder.h>
#include <trovix/module/decoder.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/container/container_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

ContextPtr open_file(const std::string& path, uint32_t flags = 0) {
    ContextPtr context = make_context();
    tvx_open_settings_t settings{};
    settings.flags = flags;
    if (context && trovixFileOpen(context.get(), path.c_str(), &settings) != TVX_OK) context.reset();
    return context;
}

/// The first stream of the wanted kind in title 0, or -1.
int find_stream(trovixContext* context, bool video, tvx_stream_info_t& info) {
    tvx_title_info_t title{};
    if (trovixGetTitleInfo(context, 0, &title) != TVX_OK) return -1;
    for (uint32_t i = 0; i < title.stream_count; ++i) {
        if (trovixGetStreamInfo(context, 0, static_cast<int32_t>(i), &info) != TVX_OK) continue;
        const uint32_t type = info.format.stream_type;
        if (video ? (type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST)
                  : (type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

stream_instance* decoded_stream(trovixContext* context, int index, stream_decoder_handle* handle = nullptr) {
    tvx_stream_settings_t settings{};
    settings.stream_idx = static_cast<uint32_t>(index);
    return trovixStreamNew(context, &settings, handle);
}

/// An I420 picture that the library writes into.
struct Picture {
    Picture(uint32_t width, uint32_t height) : bytes(size_t{width} * height + 2 * chroma(width, height)) {
        frame.width = width;
        frame.height = height;
        frame.fourcc = FOURCC_I420;
        frame.planes[0] = bytes.data();
        frame.planes[1] = bytes.data() + size_t{width} * height;
        frame.planes[2] = frame.planes[1] + chroma(width, height);
        frame.strides[0] = static_cast<int32_t>(width);
        frame.strides[1] = frame.strides[2] = static_cast<int32_t>((width + 1) / 2);
    }
    static size_t chroma(uint32_t width, uint32_t height) {
        return size_t{(width + 1) / 2} * ((height + 1) / 2);
    }
    std::vector<uint8_t> bytes;
    frame_desc frame{};
};

struct VideoCase {
    const char* fixture;
    uint32_t stream_type;
    bool seek_by_time = false;  ///< Frame numbers count from time 0, and this file's first frame is later.
    /// Decodes the stream that ffmpeg copies out of the file, in the stream's own pixel format, in place of
    /// the scaled I420 pictures of the file: ffmpeg takes the range of AVI's Motion JPEG from the container.
    const char* copied_as = nullptr;
    /// Opened with TVX_OPEN_SKIP_MARKED: the pictures that an MP4 edit list hides are passed over.
    bool skip_marked = false;
};

bool equal_at(const std::vector<uint8_t>& ours, const Bytes& reference, size_t at) {
    return at + ours.size() <= reference.size() &&
           std::equal(ours.begin(), ours.end(), reference.begin() + static_cast<ptrdiff_t>(at));
}

class DecodedVideo : public ::testing::TestWithParam<VideoCase> {};

TEST_P(DecodedVideo, PicturesInOrderAndAfterSeeksEqualFfmpeg) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = open_file(path, GetParam().skip_marked ? TVX_OPEN_SKIP_MARKED : 0);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), true, info);
    ASSERT_GE(index, 0);
    ASSERT_EQ(info.format.stream_type, GetParam().stream_type);
    stream_decoder_handle handle{};
    stream_instance* stream = decoded_stream(context.get(), index, &handle);
    ASSERT_NE(stream, nullptr) << last_error;
    // DV and Motion JPEG decode whole frames through entry points, without a decoder object.
    const bool frame_decoder = GetParam().stream_type == STREAM_DV || GetParam().stream_type == STREAM_MJPEG;
    EXPECT_EQ(handle.decoder == nullptr, frame_decoder);

    // The container's picture size, or where it states none (MP4 for MPEG-4 Part 2 and H.263) the one the
    // stream's description has from its own headers.
    const auto* video = static_cast<const video_details*>(info.format.details);
    if (info.width == 0) info.width = video->width;
    if (info.height == 0) info.height = video->height;
    // A 4:2:2 picture goes to 4:2:0 as the decoder modules scale it.
    const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
    const Bytes reference =
        GetParam().copied_as
            ? output_of("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -c copy -f " +
                        GetParam().copied_as + " - | ffmpeg -nostdin -v error -i - -f rawvideo -")
            : ffmpeg_output(path,
                            "-map 0:v:0 -fps_mode passthrough -sws_flags bicubic+accurate_rnd+bitexact -s " +
                                size + " -f rawvideo -pix_fmt yuv420p");
    Picture picture(info.width, info.height);
    const size_t frame_bytes = picture.bytes.size();
    ASSERT_GT(frame_bytes, 0u);
    const size_t frames = reference.size() / frame_bytes;
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    settings.p_frame = &picture.frame;
    size_t delivered = 0;
    std::vector<int64_t> times;
    for (;; ++delivered) {
        tvx_sample_info_t sample{};
        const uint32_t result = trovixStreamGetNext(stream, &settings, &sample);
        if (result == TVX_END) break;
        ASSERT_EQ(result, TVX_OK) << "frame " << delivered << ": " << last_error;
        ASSERT_LT(delivered, frames);
        EXPECT_EQ(sample.count, 1u);
        ASSERT_TRUE(equal_at(picture.bytes, reference, delivered * frame_bytes)) << "frame " << delivered;
        times.push_back(sample.time);
    }
    EXPECT_EQ(delivered, frames);

    // Seeks land on the frame asked for, wherever the key frames are: every frame, in a shuffled order that
    // is the same on every run, then a few chosen ones.
    const bool by_time = GetParam().seek_by_time;
    std::vector<size_t> order(frames);
    for (size_t i = 0; i < frames; ++i) order[i] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[(i * 7919) % i]);
    for (const size_t frame : order) {
        tvx_seek_settings_t seek{};
        seek.position = by_time ? times[frame] : static_cast<int64_t>(frame);
        seek.flags = by_time ? TVX_SEEK_TIME : 0;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        EXPECT_TRUE(equal_at(picture.bytes, reference, frame * frame_bytes)) << "seek to frame " << frame;
    }
    for (const size_t frame : {frames - 1, size_t{0}, frames / 2, size_t{1}, frames / 3 + 1}) {
        tvx_seek_settings_t seek{};
        seek.position = by_time ? times[frame] : static_cast<int64_t>(frame);
        seek.flags = by_time ? TVX_SEEK_TIME : 0;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        EXPECT_TRUE(equal_at(picture.bytes, reference, frame * frame_bytes)) << "seek to frame " << frame;
    }
    // Reading on after a seek gives the frames that follow it, as reading in order does, though the seek
    // decoded nothing past its own frame.
    for (const size_t frame : {frames / 2 + 1, size_t{2}, frames / 5 + 3}) {
        tvx_seek_settings_t seek{};
        seek.position = by_time ? times[frame] : static_cast<int64_t>(frame);
        seek.flags = by_time ? TVX_SEEK_TIME : 0;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        EXPECT_TRUE(equal_at(picture.bytes, reference, frame * frame_bytes)) << "seek to frame " << frame;
        for (size_t next = frame + 1; next < std::min(frames, frame + 5); ++next) {
            ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << next << ": " << last_error;
            EXPECT_TRUE(equal_at(picture.bytes, reference, next * frame_bytes))
                << "frame " << next << " read on after a seek to frame " << frame;
        }
    }
    // Frames asked one after another, or a few ahead, are those read in order, as afresh seeks give them.
    for (const size_t frame : {frames / 3 - 2, frames / 3 - 1, frames / 3 + 1}) {
        if (frame >= frames) continue;
        tvx_seek_settings_t seek{};
        seek.position = by_time ? times[frame] : static_cast<int64_t>(frame);
        seek.flags = by_time ? TVX_SEEK_TIME : 0;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        EXPECT_TRUE(equal_at(picture.bytes, reference, frame * frame_bytes)) << "seek on to frame " << frame;
    }
    // Sleep and wake keep the place: the frame after the one last sought comes next.
    ASSERT_EQ(trovixFileSleep(context.get()), TVX_OK);
    ASSERT_EQ(trovixFileWake(context.get()), TVX_OK) << last_error;
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    EXPECT_TRUE(equal_at(picture.bytes, reference, (frames / 3 + 2) * frame_bytes)) << "after waking";
    trovixStreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodedVideo,
    ::testing::Values(
        VideoCase{"mpeg2_mp2.ts", STREAM_MPEG2_VIDEO}, VideoCase{"avc_aac.ts", STREAM_AVC},
        VideoCase{"system_mpeg1.mpg", STREAM_MPEG1_VIDEO}, VideoCase{"mpeg2_video.m2v", STREAM_MPEG2_VIDEO},
        VideoCase{"d10.mxf", STREAM_MPEG2_VIDEO}, VideoCase{"avc_aac.mp4", STREAM_AVC},
        VideoCase{"avc_aac.mkv", STREAM_AVC}, VideoCase{"hevc_ac3.mkv", STREAM_HEVC},
        VideoCase{"mpeg4_pcm.avi", STREAM_MPEG4_VIDEO}, VideoCase{"dv_pcm.avi", STREAM_DV},
        VideoCase{"dnxhd_pcm.mxf", STREAM_VC3}, VideoCase{"prores_pcm.mov", STREAM_PRORES},
        VideoCase{"mjpeg_pcm.avi", STREAM_MJPEG, false, "mjpeg"}, VideoCase{"vc1_pcm.asf", STREAM_VC1},
        VideoCase{"wmv3_pcm.asf", STREAM_VC1}, VideoCase{"mpeg2_15fps_pcm.mxf", STREAM_MPEG2_VIDEO},
        VideoCase{"cf_mpeg4_aac.mp4", STREAM_MPEG4_VIDEO}, VideoCase{"cf_h263_pcm.mov", STREAM_H263},
        VideoCase{"hevc_open_gop.ts", STREAM_HEVC}, VideoCase{"hevc_radl.ts", STREAM_HEVC},
        VideoCase{"transport_hevc_eac3.ts", STREAM_HEVC}, VideoCase{"cf_hevc_aac.mp4", STREAM_HEVC},
        VideoCase{"cf_mpeg4_mp3.avi", STREAM_MPEG4_VIDEO}, VideoCase{"cf_mpeg2_aac.mp4", STREAM_MPEG2_VIDEO},
        VideoCase{"cf_mpeg4_ac3.mkv", STREAM_MPEG4_VIDEO},
        VideoCase{"avc_cut.mov", STREAM_AVC, false, nullptr, true},
        VideoCase{"cf_mpeg4_cut.mov", STREAM_MPEG4_VIDEO, false, nullptr, true}),
    [](const auto& test) { return fixture_test_name(test.param.fixture); });

// A Motion JPEG frame that the decoder refuses is marked with the error flag and black, not left with the
// picture of the frame before; the frames around it are FFmpeg's.
TEST(DecodedVideoFaults, AnUndecodableMotionJpegFrameIsBlackAndMarked) {
    const std::string path = fixture("va_mjpeg_damaged.mov");
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), true, info);
    ASSERT_GE(index, 0);
    ASSERT_EQ(info.format.stream_type, uint32_t{STREAM_MJPEG});
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    const std::vector<Bytes> others = ffmpeg_i420_pictures(path, info.width, info.height, "yuvj420p");
    ASSERT_EQ(others.size(), size_t{9});
    Picture picture(info.width, info.height);
    Picture black(info.width, info.height);
    const size_t luma = size_t{info.width} * info.height;
    std::fill(black.bytes.begin(), black.bytes.begin() + static_cast<ptrdiff_t>(luma), uint8_t{16});
    std::fill(black.bytes.begin() + static_cast<ptrdiff_t>(luma), black.bytes.end(), uint8_t{128});
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    settings.p_frame = &picture.frame;
    constexpr uint32_t kErrors = 0x1, kLost = 4;
    auto check = [&](uint32_t frame, const tvx_sample_info_t& sample, const char* how) {
        EXPECT_EQ(sample.flags & kErrors, frame == kLost ? kErrors : 0u) << how << " frame " << frame;
        const Bytes& expected = frame == kLost ? black.bytes : others[frame - (frame > kLost ? 1 : 0)];
        EXPECT_TRUE(picture.bytes == expected) << how << " frame " << frame;
    };
    uint32_t frame = 0;
    for (tvx_sample_info_t sample{}; trovixStreamGetNext(stream, &settings, &sample) == TVX_OK; sample = {})
        check(frame++, sample, "read");
    EXPECT_EQ(frame, 10u) << last_error;
    for (const uint32_t sought : {3u, kLost, 5u, kLost}) {
        tvx_seek_settings_t seek{};
        seek.position = sought;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK)
            << sought << ": " << last_error;
        check(sought, sample, "sought");
    }
    trovixStreamFree(stream);
}

/// FFmpeg's decode of the first audio stream as 16-bit samples, ended where the container's count of them
/// ends: an MP4 track's last coded frame decodes whole, and what it gives past the count is padding.
Bytes counted_reference(const std::string& path, trovixContext* context, const tvx_stream_info_t& info,
                        size_t frame_bytes) {
    Bytes reference = ffmpeg_output(path, "-map 0:a:0 -f s16le");
    tvx_container_info_t container{};
    if (trovixGetContainerInfo(context, &container) == TVX_OK && container.container_type == CONTAINER_MP4 &&
        info.sample_count > 0) {
        reference.resize(std::min(reference.size(), size_t(info.sample_count) * frame_bytes));
    }
    return reference;
}

struct AudioCase {
    const char* fixture;
    int tolerance;  ///< Of a sample, against ffmpeg's own decode.
};

class DecodedAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(DecodedAudio, SamplesInOrderEqualFfmpeg) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_GE(index, 0);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    const auto* details = static_cast<const audio_details*>(info.format.details);
    const size_t frame_bytes = size_t{details->channels} * 2;
    const Bytes reference = counted_reference(path, context.get(), info, frame_bytes);

    // Reads of an odd size, so that the samples left over from a frame are carried to the next request.
    std::vector<uint8_t> samples;
    std::vector<uint8_t> buffer(1000 * frame_bytes);
    tvx_sample_settings_t settings{};
    settings.num_samples = 1000;
    settings.destination = buffer.data();
    for (;;) {
        tvx_sample_info_t sample{};
        const uint32_t result = trovixStreamGetNext(stream, &settings, &sample);
        if (result == TVX_END) break;
        ASSERT_EQ(result, TVX_OK) << last_error;
        ASSERT_LE(sample.count, 1000u);
        samples.insert(samples.end(), buffer.begin(),
                       buffer.begin() + static_cast<ptrdiff_t>(sample.count * frame_bytes));
    }
    ASSERT_EQ(samples.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const int ours = static_cast<int16_t>(samples[i] | samples[i + 1] << 8);
        const int theirs = static_cast<int16_t>(reference[i] | reference[i + 1] << 8);
        worst = std::max(worst, std::abs(ours - theirs));
    }
    EXPECT_LE(worst, GetParam().tolerance);
    trovixStreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodedAudio,
    ::testing::Values(AudioCase{"mpeg2_mp2.ts", 0}, AudioCase{"avc_aac.mp4", 0}, AudioCase{"avc_aac.ts", 0},
                      AudioCase{"system_mpeg1.mpg", 0}, AudioCase{"mp2_32k_stereo.mp2", 0},
                      AudioCase{"ac3_48k_stereo.ac3", 0}, AudioCase{"aac_48000_stereo.aac", 0},
                      AudioCase{"mpeg2_ac3_lpcm.vob", 0}, AudioCase{"hevc_ac3.mkv", 0},
                      AudioCase{"wmv2_wma2.wmv", 0}, AudioCase{"pcm16_stereo.asf", 0},
                      AudioCase{"alaw_stereo.asf", 0}, AudioCase{"mpeg2_pcm.mxf", 0},
                      AudioCase{"mulaw_mono.asf", 0}, AudioCase{"ms_adpcm_stereo.asf", 0},
                      AudioCase{"ms_adpcm_mono.asf", 0}, AudioCase{"ima_adpcm_stereo.asf", 0},
                      AudioCase{"ima_adpcm_mono.asf", 0}, AudioCase{"ms_adpcm_no_block_align.avi", 0},
                      AudioCase{"ima_adpcm_no_block_align.avi", 0}),
    [](const auto& test) { return fixture_test_name(test.param.fixture); });

/// The sum of squared differences between our samples and the reference's from `first` + `shift` on, leaving
/// out the first frame's worth, which a decoder started afresh cannot yet give as an unbroken decode does.
double misfit(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t first,
              int shift) {
    constexpr size_t kRestart = 2048 * 2;
    double sum = 0;
    for (size_t i = kRestart; i < ours.size(); ++i) {
        const auto at = static_cast<ptrdiff_t>(first + i) + shift;
        if (at < 0 || static_cast<size_t>(at) >= reference.size()) continue;
        const double difference = ours[i] - reference[static_cast<size_t>(at)];
        sum += difference * difference;
    }
    return sum;
}

struct AudioSeekCase {
    const char* fixture;
    /// After any seek, also one into the first frames of an MP4 track that starts with its encoder delay, the
    /// samples are those of a decode from the start: an AAC decoder is given the frames before the target,
    /// for the overlap that the target's frame adds to.
    bool exact = false;
};

class DecodedAudioSeeks : public ::testing::TestWithParam<AudioSeekCase> {};

TEST_P(DecodedAudioSeeks, LandOnTheSampleAskedFor) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    const auto* details = static_cast<const audio_details*>(info.format.details);
    const uint32_t channels = details->channels;
    const Bytes bytes = counted_reference(path, context.get(), info, size_t{channels} * 2);
    std::vector<int16_t> reference(bytes.size() / 2);
    std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
    const size_t total = reference.size() / channels;

    constexpr uint32_t kCount = 3000;
    std::vector<int16_t> samples(kCount * channels);
    tvx_sample_settings_t settings{};
    settings.num_samples = kCount;
    settings.destination = samples.data();
    for (const size_t first :
         {total / 2, size_t{0}, size_t{1153}, total - kCount - 7, size_t{20000}, size_t{1024 * 7 + 300},
          size_t{1024 * 3}, size_t{5}, size_t{2047}, total - kCount}) {
        tvx_seek_settings_t seek{};
        seek.position = static_cast<int64_t>(first);
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << first << ": " << last_error;
        ASSERT_EQ(sample.count, kCount) << first;
        // The samples are those of the target when no shift by one fits them better.
        const size_t at = first * channels;
        const double aligned = misfit(samples, reference, at, 0);
        EXPECT_LT(aligned, misfit(samples, reference, at, -static_cast<int>(channels))) << first;
        EXPECT_LT(aligned, misfit(samples, reference, at, static_cast<int>(channels))) << first;
        if (!GetParam().exact) continue;
        int worst = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            worst = std::max(worst, std::abs(samples[i] - reference[at + i]));
        EXPECT_LE(worst, 2) << "seek to " << first;
    }
    // Sleep and wake keep the place: the samples after the ones last delivered come next.
    tvx_seek_settings_t seek{};
    seek.position = static_cast<int64_t>(total / 3);
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << last_error;
    ASSERT_EQ(trovixFileSleep(context.get()), TVX_OK);
    ASSERT_EQ(trovixFileWake(context.get()), TVX_OK) << last_error;
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    ASSERT_EQ(sample.count, kCount);
    const size_t at = (total / 3 + kCount) * channels;
    const double aligned = misfit(samples, reference, at, 0);
    EXPECT_LT(aligned, misfit(samples, reference, at, -static_cast<int>(channels))) << "after waking";
    EXPECT_LT(aligned, misfit(samples, reference, at, static_cast<int>(channels))) << "after waking";
    trovixStreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodedAudioSeeks,
                         ::testing::Values(AudioSeekCase{"mpeg2_mp2.ts"}, AudioSeekCase{"avc_aac.mp4", true},
                                           AudioSeekCase{"avc_aac.ts", true}, AudioSeekCase{"hevc_ac3.mkv"},
                                           AudioSeekCase{"pcm16_stereo.asf", true},
                                           AudioSeekCase{"wmv2_wma2.wmv"}),
                         [](const auto& test) { return fixture_test_name(test.param.fixture); });

struct RandomSeekCase {
    const char* fixture;
    /// Of a sample. AAC's noise substitution and AC-3's dither draw from generators that run from the
    /// stream's start, and the Layer I and II synthesis carries its rounding on from sample to sample: after
    /// a seek they differ from reading in order by the least bit, never more.
    int tolerance = 0;
};

class DecodedAudioRandomSeeks : public ::testing::TestWithParam<RandomSeekCase> {};

// Forty seeks to samples drawn at random (the same on every run) give the samples that reading in order
// gives from there: a restarted decoder is first given the frames whose history the target's frame needs.
TEST_P(DecodedAudioRandomSeeks, GiveWhatReadingInOrderGives) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_GE(index, 0);
    const auto* details = static_cast<const audio_details*>(info.format.details);
    // Compressed audio is decoded to 16 bits; wider uncompressed samples are compared byte for byte.
    const size_t sample_bytes = details->bits_per_sample == 0 ? 2 : (details->bits_per_sample + 7) / 8;
    ASSERT_TRUE(sample_bytes == 2 || GetParam().tolerance == 0);
    const size_t frame_bytes = details->channels * sample_bytes;
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    constexpr uint32_t kCount = 1500;
    std::vector<uint8_t> in_order;
    std::vector<uint8_t> buffer(kCount * frame_bytes);
    tvx_sample_settings_t settings{};
    settings.num_samples = kCount;
    settings.destination = buffer.data();
    for (;;) {
        tvx_sample_info_t sample{};
        const uint32_t result = trovixStreamGetNext(stream, &settings, &sample);
        if (result == TVX_END) break;
        ASSERT_EQ(result, TVX_OK) << last_error;
        in_order.insert(in_order.end(), buffer.begin(), buffer.begin() + sample.count * frame_bytes);
    }
    const size_t total = in_order.size() / frame_bytes;
    ASSERT_GT(total, size_t{kCount} * 2);
    const auto at16 = [](const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); };
    uint64_t draw = 12345;
    for (int seek_number = 0; seek_number < 40; ++seek_number) {
        draw = draw * 6364136223846793005u + 1442695040888963407u;
        const size_t first = static_cast<size_t>(draw >> 33) % (total - kCount);
        tvx_seek_settings_t seek{};
        seek.position = static_cast<int64_t>(first);
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << first << ": " << last_error;
        ASSERT_EQ(sample.count, kCount) << first;
        const uint8_t* expected = in_order.data() + first * frame_bytes;
        if (sample_bytes != 2) {
            EXPECT_EQ(std::memcmp(buffer.data(), expected, buffer.size()), 0) << "seek to sample " << first;
            continue;
        }
        int worst = 0;
        for (size_t i = 0; i < buffer.size(); i += 2)
            worst = std::max(worst, std::abs(at16(&buffer[i]) - at16(expected + i)));
        EXPECT_LE(worst, GetParam().tolerance) << "seek to sample " << first;
    }
    trovixStreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodedAudioRandomSeeks,
    ::testing::Values(RandomSeekCase{"mp3_48k_stereo.mp3"}, RandomSeekCase{"mp3_22k_mono.mp3"},
                      RandomSeekCase{"cf_mpeg4_mp3.avi"}, RandomSeekCase{"cf_mpeg4_mp3.mp4"},
                      RandomSeekCase{"mp2_48k_stereo.mp2", 1}, RandomSeekCase{"mpeg2_mp2.ts", 1},
                      RandomSeekCase{"pcm16_stereo.asf"}, RandomSeekCase{"cf_mpeg4_aac.mp4", 1},
                      RandomSeekCase{"avc_aac.ts", 1}, RandomSeekCase{"hevc_ac3.mkv", 1},
                      // Their packets' times need not agree with the samples they carry: a seek finds the
                      // sample by the samples of the packets before it. DVD LPCM's packets cut 24-bit pairs.
                      RandomSeekCase{"lpcm16_stereo.mpg"}, RandomSeekCase{"lpcm24_stereo.mpg"},
                      RandomSeekCase{"hdmv16_stereo.m2ts"}, RandomSeekCase{"s302m24_surround.ts"},
                      // WMA 1 and 2 overlap their transforms and pack frames into superframes across packets;
                      // WMA 1's noise bands draw from a generator that runs on from the stream's start.
                      RandomSeekCase{"wma1_32k_stereo.asf"}, RandomSeekCase{"road_wma1_gst.asf"},
                      RandomSeekCase{"wma2_44k_stereo.asf"}, RandomSeekCase{"wma2_22k_mono.asf"},
                      RandomSeekCase{"wmv2_wma2.wmv"}, RandomSeekCase{"road_mpeg4_wma2.asf"}),
    [](const auto& test) { return fixture_test_name(test.param.fixture); });

/// Reads the first audio stream of `context` in order through a new instance, as 16-bit samples.
std::vector<int16_t> audio_in_order(trovixContext* context, int index, size_t channels) {
    std::vector<int16_t> in_order;
    stream_instance* stream = decoded_stream(context, index);
    if (!stream) return in_order;
    std::vector<int16_t> buffer(4096 * channels);
    tvx_sample_settings_t settings{};
    settings.num_samples = 4096;
    settings.destination = buffer.data();
    tvx_sample_info_t sample{};
    while (trovixStreamGetNext(stream, &settings, &sample) == TVX_OK)
        in_order.insert(in_order.end(), buffer.begin(), buffer.begin() + sample.count * channels);
    trovixStreamFree(stream);
    return in_order;
}

class DependentSubstreams : public ::testing::TestWithParam<const char*> {};

// An E-AC-3 program whose dependent substreams add channels is listed with all of them, as its decoder
// delivers them: the samples, read in order in frames of the listed size, are ffmpeg's. A dependent
// substream without a channel map adds none.
TEST_P(DependentSubstreams, ListTheChannelsThatDecodingDelivers) {
    const std::string path = fixture(GetParam());
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_GE(index, 0);
    const size_t channels = static_cast<const audio_details*>(info.format.details)->channels;
    EXPECT_EQ(std::to_string(channels), ffprobe_stream(path, "a:0").at("channels"));
    ASSERT_GT(channels, 0u);
    const Bytes reference = ffmpeg_output(path, "-map 0:a -f s16le");
    const std::vector<int16_t> in_order = audio_in_order(context.get(), index, channels);
    ASSERT_EQ(static_cast<int64_t>(in_order.size() / channels), info.sample_count);
    ASSERT_EQ(in_order.size() * 2, reference.size());
    EXPECT_EQ(std::memcmp(in_order.data(), reference.data(), reference.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DependentSubstreams,
                         ::testing::Values("eac3_7_1.eac3", "eac3_7_1.ts", "eac3_wide_surround.eac3",
                                           "eac3_unmapped_dependent.eac3", "eac3_surround.ts"),
                         [](const auto& test) { return fixture_test_name(test.param); });

class ListedWmaCount : public ::testing::TestWithParam<const char*> {};

// WMA 1 and 2 list the samples that decoding delivers, as ffmpeg decodes them: a host that sizes its
// reading by the listed count reads to the end of the stream and no further, and seeks to the last samples
// give what reading in order gives there.
TEST_P(ListedWmaCount, IsWhatDecodingDelivers) {
    const std::string path = fixture(GetParam());
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_GE(index, 0);
    ASSERT_EQ(info.format.stream_type, uint32_t{STREAM_WMA});
    const size_t channels = static_cast<const audio_details*>(info.format.details)->channels;
    ASSERT_GT(channels, 0u);
    const size_t ffmpeg_count = ffmpeg_output(path, "-map 0:a -f s16le").size() / (2 * channels);
    EXPECT_EQ(info.sample_count, static_cast<int64_t>(ffmpeg_count));

    const std::vector<int16_t> in_order = audio_in_order(context.get(), index, channels);
    const int64_t listed = info.sample_count;
    ASSERT_EQ(static_cast<int64_t>(in_order.size() / channels), listed);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    constexpr int64_t kLast = 1000;
    std::vector<int16_t> buffer(kLast * channels);
    tvx_sample_settings_t settings{};
    settings.destination = buffer.data();
    for (const int64_t count : {kLast, int64_t{1}}) {
        const int64_t first = listed - count;
        settings.num_samples = static_cast<uint32_t>(count);
        tvx_seek_settings_t seek{};
        seek.position = first;
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << first << ": " << last_error;
        ASSERT_EQ(sample.count, count) << "seek to sample " << first;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + count * channels,
                               in_order.begin() + first * channels))
            << "seek to sample " << first;
        EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), uint32_t{TVX_END})
            << "after the listed count, from sample " << first;
    }
    trovixStreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(Files, ListedWmaCount,
                         ::testing::Values("wma1_32k_stereo.asf", "road_wma1_gst.asf", "wma2_44k_stereo.asf",
                                           "wma2_22k_mono.asf", "wmv2_wma2.wmv", "road_mpeg4_wma2.asf"),
                         [](const auto& test) { return fixture_test_name(test.param); });

class FirstRequestSeeks : public ::testing::TestWithParam<RandomSeekCase> {};

// A stream whose first request is a seek has a decoder that has seen nothing of the stream: what it needs
// before the target (the history of the frames before, a LATM StreamMuxConfig that later frames only refer
// to) it must get as a decoder that read up to there does.
TEST_P(FirstRequestSeeks, GiveWhatReadingInOrderGives) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_GE(index, 0);
    const size_t channels = static_cast<const audio_details*>(info.format.details)->channels;
    const std::vector<int16_t> in_order = audio_in_order(context.get(), index, channels);
    const size_t total = in_order.size() / channels;
    constexpr uint32_t kCount = 1500;
    ASSERT_GT(total, size_t{40000} + kCount);
    for (const size_t first : {size_t{5000}, size_t{20000}, total / 2 + 17}) {
        stream_instance* stream = decoded_stream(context.get(), index);
        ASSERT_NE(stream, nullptr) << last_error;
        std::vector<int16_t> buffer(kCount * channels);
        tvx_sample_settings_t settings{};
        settings.num_samples = kCount;
        settings.destination = buffer.data();
        tvx_seek_settings_t seek{};
        seek.position = static_cast<int64_t>(first);
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << first << ": " << last_error;
        ASSERT_EQ(sample.count, kCount) << first;
        int worst = 0;
        for (size_t i = 0; i < buffer.size(); ++i)
            worst = std::max(worst, std::abs(buffer[i] - in_order[first * channels + i]));
        EXPECT_LE(worst, GetParam().tolerance) << "seek to sample " << first;
        trovixStreamFree(stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FirstRequestSeeks,
                         ::testing::Values(RandomSeekCase{"road_aac.latm", 1},
                                           RandomSeekCase{"road_avc_latm.ts", 1},
                                           RandomSeekCase{"avc_aac.ts", 1}, RandomSeekCase{"mpeg2_mp2.ts", 1},
                                           RandomSeekCase{"ac3_48k_stereo.ac3", 1},
                                           RandomSeekCase{"hevc_ac3.mkv", 1}),
                         [](const auto& test) { return fixture_test_name(test.param.fixture); });

TEST(DecodedStreams, SleepAndWakeResumeAfterTheLastPicture) {
    const std::string path = fixture("avc_aac.mp4");
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), true, info);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    const Bytes reference =
        ffmpeg_output(path, "-map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    Picture picture(info.width, info.height);
    const size_t frame_bytes = picture.bytes.size();
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    settings.p_frame = &picture.frame;
    for (size_t frame = 0; frame < 30; ++frame) {
        if (frame == 7 || frame == 19) {
            ASSERT_EQ(trovixFileSleep(context.get()), TVX_OK);
            tvx_sample_info_t sample{};
            EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_FAILED);
            EXPECT_EQ(last_error, "Sleep mode is active");
            ASSERT_EQ(trovixFileWake(context.get()), TVX_OK) << last_error;
        }
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        ASSERT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(),
                               reference.begin() + static_cast<ptrdiff_t>(frame * frame_bytes)))
            << "frame " << frame;
    }
    trovixStreamFree(stream);
}

// A DVD title set opened through its information file: one title a program chain, each with its own frames,
// which are those of the title set's VOB file from the title's start.
TEST(DecodedStreams, DvdTitlesOfAnInformationFileGiveTheirOwnPictures) {
    const std::string folder = fixture("dvd_disc") + "/VIDEO_TS/";
    ContextPtr context = open_file(folder + "VTS_01_0.IFO");
    ASSERT_TRUE(context) << last_error;
    tvx_container_info_t container{};
    ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
    EXPECT_EQ(container.container_type, uint32_t{CONTAINER_MPEG2_PROGRAM});
    ASSERT_EQ(container.title_count, 2u);
    const Bytes reference = ffmpeg_output(folder + "VTS_01_1.VOB",
                                          "-map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    struct Title {
        uint32_t index;
        int64_t frames;  ///< 25 a second: 6 s, then 3 s
        size_t first;    ///< in the VOB file
    };
    for (const Title& t : {Title{0, 150, 0}, Title{1, 75, 150}}) {
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), static_cast<int32_t>(t.index), 0, &info), TVX_OK);
        ASSERT_EQ(info.format.stream_type, uint32_t{STREAM_MPEG2_VIDEO});
        EXPECT_EQ(int64_t{info.sample_count}, t.frames) << "title " << t.index;
        tvx_stream_settings_t settings{};
        settings.title_idx = t.index;
        stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
        ASSERT_NE(stream, nullptr) << last_error;
        Picture picture(info.width, info.height);
        tvx_sample_settings_t wanted{};
        wanted.num_samples = 1;
        wanted.p_frame = &picture.frame;
        for (const size_t frame : {size_t{0}, size_t(t.frames) - 1, size_t(t.frames) / 2, size_t{1}}) {
            tvx_seek_settings_t seek{};
            seek.position = static_cast<int64_t>(frame);
            tvx_sample_info_t sample{};
            ASSERT_EQ(trovixStreamSeek(stream, &seek, &wanted, &sample), TVX_OK)
                << frame << ": " << last_error;
            EXPECT_TRUE(equal_at(picture.bytes, reference, (t.first + frame) * picture.bytes.size()))
                << "title " << t.index << ", frame " << frame;
        }
        trovixStreamFree(stream);
    }
}

// Two instances of one file, read in turn, each give what they give alone: the demuxer keeps a parser
// for each.
class StreamsInTurn : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamsInTurn, VideoAndAudioReadInTurnEqualFfmpeg) {
    const std::string path = fixture(GetParam());
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t video_info{};
    tvx_stream_info_t audio_info{};
    const int video_index = find_stream(context.get(), true, video_info);
    const int audio_index = find_stream(context.get(), false, audio_info);
    ASSERT_GE(video_index, 0);
    ASSERT_GE(audio_index, 0);
    stream_instance* video = decoded_stream(context.get(), video_index);
    stream_instance* audio = decoded_stream(context.get(), audio_index);
    ASSERT_NE(video, nullptr) << last_error;
    ASSERT_NE(audio, nullptr) << last_error;
    const Bytes pictures =
        ffmpeg_output(path, "-map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    const Bytes samples = ffmpeg_output(path, "-map 0:a:0 -f s16le");
    const size_t sample_bytes =
        size_t{static_cast<const audio_details*>(audio_info.format.details)->channels} * 2;

    Picture picture(video_info.width, video_info.height);
    tvx_sample_settings_t picture_settings{};
    picture_settings.num_samples = 1;
    picture_settings.p_frame = &picture.frame;
    constexpr uint32_t kSamples = 1000;
    std::vector<uint8_t> buffer(kSamples * sample_bytes);
    tvx_sample_settings_t sample_settings{};
    sample_settings.num_samples = kSamples;
    sample_settings.destination = buffer.data();
    size_t frames = 0;
    size_t audio_at = 0;
    for (int round = 0; round < 20; ++round) {
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamGetNext(video, &picture_settings, &sample), TVX_OK)
            << round << ": " << last_error;
        EXPECT_TRUE(equal_at(picture.bytes, pictures, frames * picture.bytes.size())) << "frame " << frames;
        ++frames;
        ASSERT_EQ(trovixStreamGetNext(audio, &sample_settings, &sample), TVX_OK)
            << round << ": " << last_error;
        ASSERT_LE(sample.count, kSamples);
        const size_t bytes = sample.count * sample_bytes;
        ASSERT_LE(audio_at + bytes, samples.size());
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(bytes),
                               samples.begin() + static_cast<ptrdiff_t>(audio_at)))
            << "samples from " << audio_at / sample_bytes;
        audio_at += bytes;
    }
    trovixStreamFree(audio);
    trovixStreamFree(video);
}

INSTANTIATE_TEST_SUITE_P(Files, StreamsInTurn,
                         ::testing::Values("avc_aac.mkv", "avc_aac.mp4", "avc_aac.ts", "mpeg2_mp2.ts",
                                           "system_mpeg1.mpg", "mpeg2_pcm.mxf"),
                         [](const auto& test) { return fixture_test_name(test.param); });

TEST(DecodedStreams, SubpicturesAreDrawnWhileTheyAreShown) {
    ContextPtr context = open_file(fixture("subpictures_spumux.vob"));
    ASSERT_TRUE(context) << last_error;
    tvx_title_info_t title{};
    ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
    int index = -1;
    int64_t file_start = 0;  // the video's first time: the time 0 of the spumux script
    for (uint32_t i = 0; i < title.stream_count; ++i) {
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, static_cast<int32_t>(i), &info), TVX_OK);
        if (info.format.stream_type == STREAM_DVD_SUBPICTURE && index < 0) index = static_cast<int>(i);
        if (info.format.stream_type == STREAM_MPEG2_VIDEO) file_start = info.start_time;
    }
    ASSERT_GE(index, 0);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    tvx_sample_settings_t settings{};
    tvx_sample_info_t sample{};
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid p_frame parameter");

    // The three units show from 0.5 to 2.0 s, from 2.4 to 3.6 s and from 4.0 to 5.52 s.
    constexpr uint32_t kWidth = 720, kHeight = 576;
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    frame_desc frame{};
    frame.width = kWidth;
    frame.height = kHeight;
    frame.fourcc = FOURCC_BGRA;
    frame.planes[0] = pixels.data();
    frame.strides[0] = static_cast<int32_t>(kWidth * 4);
    settings.p_frame = &frame;
    // Times count on the file's clock.
    const auto ask = [&](double seconds) {
        std::fill(pixels.begin(), pixels.end(), uint8_t{0});
        const int64_t wanted = file_start + static_cast<int64_t>(seconds * 27000000);
        std::memcpy(reinterpret_cast<uint8_t*>(&settings) + 16, &wanted, sizeof wanted);
        tvx_sample_info_t shown{};
        return trovixStreamGetNext(stream, &settings, &shown);
    };
    const auto drawn = [&](double seconds) {
        EXPECT_EQ(ask(seconds), TVX_OK) << seconds << ": " << last_error;
        return std::count_if(pixels.begin(), pixels.end(), [](uint8_t byte) { return byte != 0; }) > 0;
    };
    EXPECT_FALSE(drawn(0.2));
    EXPECT_TRUE(drawn(1.0));
    EXPECT_TRUE(drawn(1.0));  // asked again: drawn again without more data
    EXPECT_FALSE(drawn(2.2));
    EXPECT_TRUE(drawn(3.0));
    // Past what the last unit says, the stream ends.
    last_error.clear();
    EXPECT_EQ(ask(7.0), TVX_END);
    EXPECT_EQ(last_error, "");
    trovixStreamFree(stream);
}

/// Points the settings at descriptions of the further views of an MVC stream (offsets 32 and 36).
void set_view_frames(tvx_sample_settings_t& settings, uint32_t count, frame_desc* frames) {
    auto* bytes = reinterpret_cast<uint8_t*>(&settings);
    std::memcpy(bytes + 32, &count, 4);
    std::memcpy(bytes + 36, &frames, sizeof frames);
}

uint32_t picture_flags_of(const tvx_sample_info_t& sample) {
    uint32_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const uint8_t*>(&sample) + 12, 4);
    return flags;
}

// The base view is decoded; the further view repeats it, marked as not decoded, and is written only where the
// host gave a description for it.
TEST(DecodedStreams, MultiViewStreamGivesItsBaseViewForEveryView) {
    const std::string path = fixture("mvc_two_views.ts");
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), true, info);
    ASSERT_GE(index, 0);
    ASSERT_EQ(info.format.stream_type, STREAM_MVC);
    EXPECT_EQ(info.view_count, 2u);
    tvx_title_info_t title{};
    ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
    EXPECT_EQ(title.stream_count, 1u);  // the further view joins the base view
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
    const Bytes reference = ffmpeg_output(path, "-map 0:v:0 -fps_mode passthrough -s " + size +
                                                    " -sws_flags bicubic+accurate_rnd+bitexact -f rawvideo "
                                                    "-pix_fmt yuv420p");
    Picture base(info.width, info.height);
    Picture further(info.width, info.height);
    const size_t frame_bytes = base.bytes.size();
    const size_t frames = reference.size() / frame_bytes;
    ASSERT_GT(frames, 4u);
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    settings.p_frame = &base.frame;
    size_t delivered = 0;
    for (;; ++delivered) {
        // Every other picture without a description of the further view: that one is left alone.
        const bool described = delivered % 2 == 0;
        set_view_frames(settings, described ? 1 : 0, &further.frame);
        std::fill(further.bytes.begin(), further.bytes.end(), uint8_t{0x5A});
        tvx_sample_info_t sample{};
        const uint32_t result = trovixStreamGetNext(stream, &settings, &sample);
        if (result == TVX_END) break;
        ASSERT_EQ(result, TVX_OK) << "frame " << delivered << ": " << last_error;
        ASSERT_LT(delivered, frames);
        EXPECT_EQ(sample.stream_type, uint32_t{STREAM_MVC});
        EXPECT_EQ(picture_flags_of(sample) & 0x20001, 0x20000u) << "frame " << delivered;
        ASSERT_TRUE(equal_at(base.bytes, reference, delivered * frame_bytes)) << "frame " << delivered;
        if (described) {
            EXPECT_EQ(further.bytes, base.bytes) << "frame " << delivered;
        } else {
            EXPECT_TRUE(
                std::all_of(further.bytes.begin(), further.bytes.end(), [](uint8_t b) { return b == 0x5A; }));
        }
    }
    EXPECT_EQ(delivered, frames);

    set_view_frames(settings, 1, &further.frame);
    for (const size_t frame : {frames - 1, size_t{1}, frames / 2}) {
        tvx_seek_settings_t seek{};
        seek.position = static_cast<int64_t>(frame);
        tvx_sample_info_t sample{};
        ASSERT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_OK) << frame << ": " << last_error;
        EXPECT_TRUE(equal_at(base.bytes, reference, frame * frame_bytes)) << "seek to frame " << frame;
        EXPECT_EQ(further.bytes, base.bytes) << "seek to frame " << frame;
    }
    // Sleep and wake keep the place: the frame after the last one sought comes next, in every view.
    ASSERT_EQ(trovixFileSleep(context.get()), TVX_OK);
    ASSERT_EQ(trovixFileWake(context.get()), TVX_OK) << last_error;
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    EXPECT_TRUE(equal_at(base.bytes, reference, (frames / 2 + 1) * frame_bytes)) << "after waking";
    EXPECT_EQ(further.bytes, base.bytes) << "after waking";
    trovixStreamFree(stream);
}

// An AC-3 output mode that the library has no sample size for is refused before the decoder sees it, and
// decoding goes on in the mode it had.
TEST(DecodedStreams, UnknownDolbyOutputModeIsRefused) {
    ContextPtr context = open_file(fixture("hevc_ac3.mkv"));
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    ASSERT_EQ(info.format.stream_type, uint32_t{STREAM_AC3});
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    // The size of the settings record depends on the module that decodes: only one of them is taken.
    bool refused = false;
    for (const int32_t size : {445, 673, 1024}) {
        std::vector<uint8_t> settings(static_cast<size_t>(size));
        settings[0] = 6;
        EXPECT_EQ(trovixStreamAuxinfo(stream, 0, DECODER_SET_SETTINGS, settings.data(), size), TVX_FAILED);
        refused = refused || last_error == "Unsupported audio output mode 6";
    }
    EXPECT_TRUE(refused);
    std::vector<int16_t> samples(1000 * 6);
    tvx_sample_settings_t wanted{};
    wanted.num_samples = 1000;
    wanted.destination = samples.data();
    tvx_sample_info_t sample{};
    EXPECT_EQ(trovixStreamGetNext(stream, &wanted, &sample), TVX_OK) << last_error;
    EXPECT_GT(sample.count, 0u);
    trovixStreamFree(stream);
}

TEST(DecodedStreams, RefusalsHaveTheirTexts) {
    ContextPtr context = open_file(fixture("mpeg2_mp2.ts"));
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int audio = find_stream(context.get(), false, info);
    stream_instance* stream = decoded_stream(context.get(), audio);
    ASSERT_NE(stream, nullptr) << last_error;
    tvx_sample_settings_t settings{};
    tvx_sample_info_t sample{};
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid tvx_sample_settings_t.num_samples parameter for audio stream");
    trovixStreamFree(stream);

    tvx_stream_settings_t coded{};
    coded.stream_idx = static_cast<uint32_t>(audio);
    coded.flags = TVX_STREAM_CODED;
    stream = trovixStreamNew(context.get(), &coded, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(trovixStreamAuxinfo(stream, 0, 0x10006, nullptr, 0), TVX_FAILED);
    EXPECT_EQ(last_error, "Stream opened in coded mode, no decoder available");
    trovixStreamFree(stream);
}

// Uncompressed audio is delivered at its own sample size, which its description tells before the first
// request: a host that sizes its buffer by the description gets every sample that ffmpeg gives, in requests
// that fill the buffer to its end, and nothing is written beyond it.
TEST(DecodedStreams, UncompressedAudioComesAtTheSampleSizeItsDescriptionTells) {
    struct Case {
        const char* fixture;
        uint32_t bits;
        const char* format;  ///< ffmpeg's name of the same samples.
    };
    // DVD LPCM, HDMV LPCM and SMPTE 302M come with an audio header in every packet; DVD LPCM of 24 bits
    // packs its samples in pairs, which the packets cut anywhere.
    for (const Case& c : {Case{"in24_stereo.mov", 24, "s24le"}, Case{"in24_big_mono.mov", 24, "s24le"},
                          Case{"pcm24_stereo.avi", 24, "s24le"}, Case{"pcm24_stereo.mxf", 24, "s24le"},
                          Case{"twos16_stereo.mov", 16, "s16le"}, Case{"prores_pcm.mov", 24, "s24le"},
                          Case{"lpcm16_stereo.mpg", 16, "s16le"}, Case{"lpcm16_mono.mpg", 16, "s16le"},
                          Case{"lpcm16_surround.mpg", 16, "s16le"}, Case{"lpcm24_stereo.mpg", 24, "s24le"},
                          Case{"hdmv16_stereo.m2ts", 16, "s16le"}, Case{"hdmv16_mono.m2ts", 16, "s16le"},
                          Case{"hdmv16_three.m2ts", 16, "s16le"}, Case{"hdmv24_surround.m2ts", 24, "s24le"},
                          Case{"s302m16_stereo.ts", 16, "s16le"}, Case{"s302m20_stereo.ts", 20, "s24le"},
                          Case{"s302m24_surround.ts", 24, "s24le"}}) {
        const std::string path = fixture(c.fixture);
        ContextPtr context = open_file(path);
        ASSERT_TRUE(context) << c.fixture << ": " << last_error;
        tvx_stream_info_t info{};
        const int index = find_stream(context.get(), false, info);
        ASSERT_GE(index, 0) << c.fixture;
        const auto* details = static_cast<const audio_details*>(info.format.details);
        ASSERT_EQ(details->bits_per_sample, c.bits) << c.fixture;
        // 20-bit samples come in 3 bytes, left-justified.
        const size_t frame_bytes = size_t{details->channels} * ((c.bits + 7) / 8);
        stream_instance* stream = decoded_stream(context.get(), index);
        ASSERT_NE(stream, nullptr) << c.fixture << ": " << last_error;
        constexpr uint32_t kRequest = 1001;
        constexpr size_t kGuard = 64;  // bytes after the request's room, which must stay as they are
        std::vector<uint8_t> buffer(kRequest * frame_bytes + kGuard, 0xA5);
        tvx_sample_settings_t settings{};
        settings.num_samples = kRequest;
        settings.destination = buffer.data();
        std::vector<uint8_t> samples;
        for (;;) {
            tvx_sample_info_t sample{};
            const uint32_t result = trovixStreamGetNext(stream, &settings, &sample);
            if (result == TVX_END) break;
            ASSERT_EQ(result, TVX_OK) << c.fixture << ": " << last_error;
            ASSERT_LE(sample.count, kRequest);
            samples.insert(samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<ptrdiff_t>(sample.count * frame_bytes));
            ASSERT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [](uint8_t b) { return b == 0xA5; }))
                << c.fixture << ": written beyond the request";
        }
        EXPECT_TRUE(samples == ffmpeg_output(path, std::string("-map 0:a:0 -f ") + c.format)) << c.fixture;
        trovixStreamFree(stream);
    }
}

// An output format that the decoder takes applies to what is decoded from then on: the samples of the frame
// decoded before it that were left for the next request are not handed out in the new format.
TEST(DecodedStreams, AnOutputFormatChangeDropsTheSamplesDecodedInTheFormatBefore) {
    const std::string path = fixture("avc_aac.mp4");
    ContextPtr context = open_file(path);
    ASSERT_TRUE(context) << last_error;
    tvx_stream_info_t info{};
    const int index = find_stream(context.get(), false, info);
    const auto* details = static_cast<const audio_details*>(info.format.details);
    ASSERT_EQ(details->channels, 2);
    ASSERT_EQ(details->bits_per_sample, 16u);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    std::vector<int16_t> first(100 * 2);
    tvx_sample_settings_t settings{};
    settings.num_samples = 100;
    settings.destination = first.data();
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    ASSERT_EQ(sample.count, 100u);
    const int64_t start = sample.time;

    aac_decoder_settings output;
    std::memset(&output, 0xFF, sizeof output);
    output.channels = 2;
    output.sample_format = AAC_OUTPUT_FLOAT;
    ASSERT_EQ(trovixStreamAuxinfo(stream, 0, DECODER_INIT_FRAME_PARSER, &output, sizeof output), TVX_OK);
    constexpr size_t kGuard = 16;
    std::vector<float> floats(1000 * 2 + kGuard, 7.0f);
    settings.num_samples = 1000;
    settings.destination = floats.data();
    sample = tvx_sample_info_t{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    ASSERT_EQ(sample.count, 1000u);
    // The first sample delivered is the first of the next frame, not the 101st of the one before.
    const int64_t frame = static_cast<int64_t>(std::llround(1024 * 27000000.0 / details->sample_rate));
    EXPECT_NEAR(static_cast<double>(sample.time - start), static_cast<double>(frame), 1.0);
    EXPECT_TRUE(std::all_of(floats.begin(), floats.end() - kGuard,
                            [](float v) { return std::isfinite(v) && v >= -1.0f && v <= 1.0f; }));
    EXPECT_TRUE(std::all_of(floats.end() - kGuard, floats.end(), [](float v) { return v == 7.0f; }));
    trovixStreamFree(stream);
}

// A request for a time far ahead feeds every unit before it, however many: the subtitle shown then is drawn.
TEST(DecodedStreams, ASubtitleFarAheadIsReachedThroughEveryUnitBeforeIt) {
    ContextPtr context = open_file(fixture("subpictures_many.vob"));
    ASSERT_TRUE(context) << last_error;
    tvx_title_info_t title{};
    ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
    int index = -1;
    int64_t file_start = 0;
    for (uint32_t i = 0; i < title.stream_count; ++i) {
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, static_cast<int32_t>(i), &info), TVX_OK);
        if (info.format.stream_type == STREAM_DVD_SUBPICTURE && index < 0) index = static_cast<int>(i);
        if (info.format.stream_type == STREAM_MPEG2_VIDEO) file_start = info.start_time;
    }
    ASSERT_GE(index, 0);
    stream_instance* stream = decoded_stream(context.get(), index);
    ASSERT_NE(stream, nullptr) << last_error;
    constexpr uint32_t kWidth = 720, kHeight = 576;
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    frame_desc frame{};
    frame.width = kWidth;
    frame.height = kHeight;
    frame.fourcc = FOURCC_BGRA;
    frame.planes[0] = pixels.data();
    frame.strides[0] = static_cast<int32_t>(kWidth * 4);
    tvx_sample_settings_t settings{};
    settings.p_frame = &frame;
    // The 71st unit shows from 7.2 to 7.28 s, high in the picture; the 70 before it low.
    settings.wanted_time = file_start + static_cast<int64_t>(7.24 * 27000000);
    tvx_sample_info_t shown{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &shown), TVX_OK) << last_error;
    const auto drawn_rows = [&](uint32_t from, uint32_t to) {
        return std::any_of(pixels.begin() + from * kWidth * 4, pixels.begin() + to * kWidth * 4,
                           [](uint8_t byte) { return byte != 0; });
    };
    EXPECT_TRUE(drawn_rows(40, 98));
    EXPECT_FALSE(drawn_rows(400, 461));
    trovixStreamFree(stream);
}

}  // namespace
}  // namespace trovix::test
