/*
 * Runs one command on one file through the container API, with the results on standard output and
 * the errors on standard error. run_container makes a ContainerHost, which creates the context and
 * opens the file in its constructor, and hands it to the function for the command. The functions
 * that read samples take the first video or audio stream of title 0, open it decoded or coded, and
 * ask for samples until the end or through the ranges given. Each stream is a local of such a
 * function, so it is freed before the context it was opened from.
 */
#include "container_host.h"

#include <trovix/container.h>
#include <trovix/frame_desc.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace mediadump {
namespace {

constexpr int kDone = 0;
// Also the answer when standard output cannot be written or when a request is refused here.
constexpr int kLibraryFailed = 1;
// The most sample frames asked for at once. The buffer in run_samples is sized by it: 16-bit
// stereo takes 4096 * 4 = 16384 bytes.
constexpr uint32_t kRequestSamples = 4096;

// The library's error callback. It adds the prefix and the line end itself, so each message comes
// out as one line of its own.
int print_error(void*, const char* format, ...) {
    std::fputs("mediadump: error: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    return 0;
}

struct ContextCloser {
    void operator()(trovixContext* context) const { trovixFree(context); }
};
struct StreamCloser {
    void operator()(stream_instance* stream) const { trovixStreamFree(stream); }
};
using StreamPtr = std::unique_ptr<stream_instance, StreamCloser>;

// Holds as long as the video types are numbered in one unbroken run; both ends belong to it. A
// type outside this run and the audio one is neither.
bool is_video(uint32_t type) { return type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST; }
bool is_audio(uint32_t type) { return type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST; }
// The cast comes before the division, so that fractions of a second are kept.
double seconds(int64_t ticks) { return static_cast<double>(ticks) / TROVIX_TICKS_PER_SECOND; }

// Owns the context of one file. After construction it either has the file open or holds no
// context, so the bool test covers a failed creation and a failed open alike.
class ContainerHost {
public:
    /// `skip_marked`: samples that the container marks as needed only to decode others (those before an MP4
    /// edit list's start) are passed over, as a player shows the file; the coded frames keep them, as the
    /// file holds them.
    ContainerHost(const char* file, bool skip_marked) : skip_marked_(skip_marked) {
        callback_record callbacks{};
        callbacks.err_printf = print_error;
        context_.reset(trovixCreate(&callbacks, nullptr));
        if (!context_) {
            std::fputs("mediadump: error: the container context could not be made\n", stderr);
        } else if (open(file) != TVX_OK) {
            // Dropping the context is what makes the bool test false after a failed open.
            context_.reset();
        }
    }

    uint32_t open(const char* file) {
        tvx_open_settings_t settings{};
        settings.flags = skip_marked_ ? TVX_OPEN_SKIP_MARKED : 0;
        return trovixFileOpen(context_.get(), file, &settings);
    }

    explicit operator bool() const { return context_ != nullptr; }
    trovixContext* get() const { return context_.get(); }

    /// The first stream of title 0 that `wanted` accepts, or -1 with a message.
    int32_t first_stream(bool (*wanted)(uint32_t), const char* kind, tvx_stream_info_t& info) const {
        tvx_title_info_t title{};
        if (trovixGetTitleInfo(get(), 0, &title) == TVX_OK) {
            for (uint32_t i = 0; i < title.stream_count; ++i) {
                const auto index = static_cast<int32_t>(i);
                // The query fills the caller's `info` before the type is tested, so on a match it
                // already describes the stream. A stream that cannot be described is passed over.
                // After -1, `info` may still hold a stream that was not wanted.
                if (trovixGetStreamInfo(get(), 0, index, &info) == TVX_OK && wanted(info.format.stream_type))
                    return index;
            }
        }
        std::fprintf(stderr, "mediadump: error: the file has no %s stream\n", kind);
        return -1;
    }

    StreamPtr open_stream(int32_t index, bool coded) const {
        tvx_stream_settings_t settings{};
        settings.stream_idx = static_cast<uint32_t>(index);
        settings.flags = coded ? TVX_STREAM_CODED : 0;
        // The result is empty when the stream cannot be opened, which the callers test before use.
        return StreamPtr(trovixStreamNew(get(), &settings, nullptr));
    }

private:
    bool skip_marked_;
    std::unique_ptr<trovixContext, ContextCloser> context_;
};

/// The bytes of one sample as the library delivers decoded audio of `bits` bits; 0 for a size it does not.
size_t sample_bytes(uint32_t bits) {
    switch (bits) {
        case 8: return 1;
        case 16: return 2;
        // Samples of 20 bits travel in three bytes, so run_info prints 24 for them.
        case 20:
        case 24: return 3;
        case 32: return 4;
        case 64: return 8;
        default: return 0;
    }
}

int run_info(const ContainerHost& host) {
    tvx_container_info_t container{};
    trovixGetContainerInfo(host.get(), &container);
    std::printf("container_type=%u\ntitles=%u\n", container.container_type, container.title_count);
    for (uint32_t t = 0; t < container.title_count; ++t) {
        tvx_title_info_t title{};
        if (trovixGetTitleInfo(host.get(), static_cast<int32_t>(t), &title) != TVX_OK) return kLibraryFailed;
        // The output counts titles and streams from 1, the library from 0: stream 0 of title 0 is
        // printed as title.1.stream.1.
        std::printf("title.%u.streams=%u\n", t + 1, title.stream_count);
        for (uint32_t s = 0; s < title.stream_count; ++s) {
            tvx_stream_info_t info{};
            if (trovixGetStreamInfo(host.get(), static_cast<int32_t>(t), static_cast<int32_t>(s), &info) !=
                TVX_OK)
                return kLibraryFailed;
            const unsigned title_number = t + 1, number = s + 1;
            const auto prefix = [&] { std::printf("title.%u.stream.%u.", title_number, number); };
            prefix(), std::printf("stream_type=%u\n", info.format.stream_type);
            prefix(), std::printf("id=%u\n", info.id);
            prefix(), std::printf("sample_count=%" PRId64 "\n", info.sample_count);
            prefix(), std::printf("duration=%.6f\n", seconds(info.duration));
            prefix(), std::printf("start=%.6f\n", seconds(info.start_time));
            prefix(), std::printf("decodable=%u\n", info.flags & TVX_INFO_DECODABLE ? 1u : 0u);
            if (is_video(info.format.stream_type)) {
                prefix(), std::printf("width=%u\n", info.width);
                prefix(), std::printf("height=%u\n", info.height);
            } else if (is_audio(info.format.stream_type) && info.format.details) {
                // `details` has no type of its own; the stream type tells which record it points
                // to, so the cast is valid only behind the is_audio test.
                const auto* audio = static_cast<const audio_details*>(info.format.details);
                prefix(), std::printf("channels=%u\n", audio->channels);
                prefix(), std::printf("sample_rate=%u\n", audio->sample_rate);
                // The size of the samples that a decoded stream delivers: its own where it is
                // uncompressed, 16 bits from a decoder.
                prefix(), std::printf("bits_per_sample=%zu\n", sample_bytes(audio->bits_per_sample) * 8);
                prefix(), std::printf("float_samples=%u\n", audio->pcm_flags & PCM_FLOAT ? 1u : 0u);
            }
        }
    }
    return kDone;
}

uint32_t fourcc_of(const std::string& text) {
    // Any text that is not four characters long selects I420, and so does an empty option.
    if (text.size() != 4) return FOURCC_I420;
    return TROVIX_FOURCC(text[0], text[1], text[2], text[3]);
}

/// An I420 or packed picture in rows without padding, which the decoder writes into.
struct Picture {
    // The plane pointers lead into `bytes`, so it must not be resized afterwards, and a copied
    // Picture would still point into the storage of the first.
    Picture(uint32_t fourcc, uint32_t width, uint32_t height) {
        frame.width = width;
        frame.height = height;
        frame.fourcc = fourcc;
        if (fourcc == FOURCC_I420 || fourcc == FOURCC_YV12) {
            const size_t luma = size_t{width} * height;
            // Odd sizes round up, so that the last column and row have chroma too: 5 by 3 gives 15
            // bytes of luma and 3 * 2 = 6 for each chroma plane, 27 in all.
            const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
            bytes.resize(luma + 2 * chroma);
            frame.planes[0] = bytes.data();
            frame.planes[1] = bytes.data() + luma;
            frame.planes[2] = bytes.data() + luma + chroma;
            frame.strides[0] = static_cast<int32_t>(width);
            frame.strides[1] = frame.strides[2] = static_cast<int32_t>((width + 1) / 2);
        } else {
            // Formats not named here count as two bytes a pixel. A BGRA row 640 pixels wide gets a
            // stride of 2560.
            const uint32_t pixel = fourcc == FOURCC_BGRA || fourcc == FOURCC_BGR4 || fourcc == FOURCC_R32C ||
                                           fourcc == FOURCC_VUYA
                                       ? 4
                                   : fourcc == FOURCC_BGR3 ? 3
                                                           : 2;
            bytes.resize(size_t{width} * height * pixel);
            frame.planes[0] = bytes.data();
            frame.strides[0] = static_cast<int32_t>(width * pixel);
        }
    }
    std::vector<uint8_t> bytes;
    frame_desc frame{};
};

int run_frames(const ContainerHost& host, const Options& options) {
    tvx_stream_info_t info{};
    const int32_t index = host.first_stream(is_video, "video", info);
    if (index < 0) return kLibraryFailed;
    StreamPtr stream = host.open_stream(index, false);
    if (!stream) return kLibraryFailed;
    // The container's size where it states one, else the library's description of the stream, which the
    // stream's own headers complete (MP4 states none for MPEG-4 Part 2 and H.263).
    const auto* video = static_cast<const video_details*>(info.format.details);
    // Width and height fall back separately. With no description either, they become 0 and the
    // stream is refused below, before a picture of no size is made.
    const uint32_t width = info.width ? info.width : video ? video->width : 0;
    const uint32_t height = info.height ? info.height : video ? video->height : 0;
    if (width == 0 || height == 0) {
        std::fputs("mediadump: error: the video stream has no picture size\n", stderr);
        return kLibraryFailed;
    }
    Picture picture(fourcc_of(options.fourcc), width, height);
    tvx_sample_settings_t settings{};
    // One picture is the whole buffer, so each request may ask for one sample only, and it has to
    // be written out before the next overwrites it.
    settings.num_samples = 1;
    settings.p_frame = &picture.frame;
    const auto write = [&] { return std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), stdout); };
    if (options.frames.empty()) {
        for (;;) {
            tvx_sample_info_t sample{};
            const uint32_t result = trovixStreamGetNext(stream.get(), &settings, &sample);
            // Tested before the other results, because the end is the normal way out of this loop
            // and would otherwise count as a failure.
            if (result == TVX_END) return kDone;
            if (result != TVX_OK || write() != picture.bytes.size()) return kLibraryFailed;
        }
    }
    for (const SampleRange& run : options.frames) {
        tvx_seek_settings_t seek{};
        seek.position = run.first;
        tvx_sample_info_t sample{};
        // The seek delivers the first frame itself, so the loop below starts at 1: a run from 10
        // with a count of 3 is one seek to 10 and two further requests, for 11 and 12. A run that
        // passes the end of the video fails.
        if (trovixStreamSeek(stream.get(), &seek, &settings, &sample) != TVX_OK) return kLibraryFailed;
        if (write() != picture.bytes.size()) return kLibraryFailed;
        for (int64_t next = 1; next < run.count; ++next) {
            if (trovixStreamGetNext(stream.get(), &settings, &sample) != TVX_OK) return kLibraryFailed;
            if (write() != picture.bytes.size()) return kLibraryFailed;
        }
    }
    return kDone;
}

/// The packets of a coded stream, one after the other.
int write_packets(const ContainerHost& host, int32_t index) {
    StreamPtr stream = host.open_stream(index, true);
    if (!stream) return kLibraryFailed;
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    for (;;) {
        tvx_sample_info_t sample{};
        const uint32_t result = trovixStreamGetNext(stream.get(), &settings, &sample);
        if (result == TVX_END) return kDone;
        // No destination is set for coded samples; the bytes are taken from where the sample
        // record points, as many as it states.
        if (result != TVX_OK || std::fwrite(sample.data, 1, sample.size, stdout) != sample.size)
            return kLibraryFailed;
    }
}

/// Samples of 24 and 32 bits narrowed to 16 in place, for --s16; answers the bytes left.
size_t narrow_to_s16(uint8_t* bytes, size_t size, size_t width, bool floating) {
    // Widths other than three and four bytes are left as they are.
    if (width != 3 && width != 4) return size;
    size_t out = 0;
    // Each step reads at least three bytes and writes two, and reads first, so the output never
    // overtakes samples still to be read. An incomplete sample at the end is dropped.
    for (size_t at = 0; at + width <= size; at += width) {
        int32_t value = 0;
        if (floating && width == 4) {
            float sample;
            // Copied, since the bytes need not be aligned for a float.
            std::memcpy(&sample, bytes + at, 4);
            // Clamped before the cast, as converting a float beyond the range of the integer is
            // undefined. 0.5 becomes 16384, and 1.0 would be 32768 and is held at 32767.
            value = static_cast<int32_t>(std::clamp(sample * 32768.0f, -32768.0f, 32767.0f));
        } else {
            uint32_t word = 0;
            // The little-endian bytes go to the top of the word, so that the sample's sign lands
            // in bit 31. For three bytes the shifts are 8, 16 and 24: 56 34 12 in hex becomes
            // 0x12345600, and the shift below leaves 0x1234. The lower bits are cut off without
            // rounding.
            for (size_t i = 0; i < width; ++i) word |= uint32_t{bytes[at + i]} << (8 * (i + 4 - width));
            value = static_cast<int32_t>(word) >> 16;
        }
        // Written low byte first, whatever the byte order of the machine.
        bytes[out++] = static_cast<uint8_t>(value & 0xFF);
        bytes[out++] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return out;
}

int run_samples(const ContainerHost& host, const Options& options) {
    tvx_stream_info_t info{};
    const int32_t index = host.first_stream(is_audio, "audio", info);
    if (index < 0) return kLibraryFailed;
    // DTS is never decoded: its samples are its coded frames, as the file holds them.
    if (info.format.stream_type == STREAM_DTS) {
        // Refused before the stream is opened, so no part of the output has been written yet.
        if (!options.ranges.empty() || options.s16) {
            std::fputs(
                "mediadump: error: DTS is handed out coded, whole, and in order only with --api container\n",
                stderr);
            return kLibraryFailed;
        }
        return write_packets(host, index);
    }
    StreamPtr stream = host.open_stream(index, false);
    if (!stream) return kLibraryFailed;
    // A sample frame is as large as the stream's description says: its channels, each of its sample size.
    const auto* audio = static_cast<const audio_details*>(info.format.details);
    // A missing description gives 0 like an unknown sample size, and the test below refuses both.
    // Only past that test may `audio` be used without a check.
    const size_t width = audio ? sample_bytes(audio->bits_per_sample) : 0;
    const size_t frame_bytes = audio ? width * audio->channels : 0;
    if (frame_bytes == 0) {
        std::fputs("mediadump: error: the audio stream has no sample size that can be delivered\n", stderr);
        return kLibraryFailed;
    }
    const bool floating = (audio->pcm_flags & PCM_FLOAT) != 0;
    std::vector<uint8_t> buffer(kRequestSamples * frame_bytes);
    tvx_sample_settings_t settings{};
    settings.destination = buffer.data();
    // Reads `count` sample frames, or up to the end if it is negative. Reaching the end counts as
    // success, so a range that passes the end of the audio is cut short without an error, unlike a
    // run in run_frames.
    const auto read = [&](int64_t count, bool first_by_seek, int64_t first) {
        while (count != 0) {
            // Never more than the buffer holds: 10000 sample frames are asked for as 4096, 4096
            // and 1808 when each request is answered in full.
            settings.num_samples = count < 0 || count > kRequestSamples ? kRequestSamples : uint32_t(count);
            tvx_sample_info_t sample{};
            uint32_t result = TVX_OK;
            if (first_by_seek) {
                tvx_seek_settings_t seek{};
                seek.position = first;
                result = trovixStreamSeek(stream.get(), &seek, &settings, &sample);
                // Only the first request of a range seeks; the later ones go on from where it
                // ended.
                first_by_seek = false;
            } else {
                result = trovixStreamGetNext(stream.get(), &settings, &sample);
            }
            if (result == TVX_END) return true;
            if (result != TVX_OK) return false;
            // Counts what was delivered and not what was asked for, since a request may be
            // answered with fewer.
            size_t size = sample.count * frame_bytes;
            if (options.s16) size = narrow_to_s16(buffer.data(), size, width, floating);
            if (std::fwrite(buffer.data(), 1, size, stdout) != size) return false;
            // A negative count is left alone, so reading the whole stream ends only at TVX_END or
            // on a failure.
            if (count > 0) count -= sample.count;
        }
        return true;
    };
    if (options.ranges.empty()) return read(-1, false, 0) ? kDone : kLibraryFailed;
    for (const SampleRange& range : options.ranges) {
        if (!read(range.count, true, range.first)) return kLibraryFailed;
    }
    return kDone;
}

/// The coded samples of the first video stream, or with --audio of the first audio stream.
int run_coded(const ContainerHost& host, const Options& options) {
    tvx_stream_info_t info{};
    const int32_t index = options.audio ? host.first_stream(is_audio, "audio", info)
                                        : host.first_stream(is_video, "video", info);
    if (index < 0) return kLibraryFailed;
    return write_packets(host, index);
}

}  // namespace

int run_container(const Options& options) {
    // Only the coded command keeps the marked samples.
    const ContainerHost host(options.file.c_str(), options.command != Command::coded);
    if (!host) return kLibraryFailed;
    switch (options.command) {
        case Command::info: return run_info(host);
        case Command::frames: return run_frames(host, options);
        case Command::samples: return run_samples(host, options);
        case Command::coded: return run_coded(host, options);
        // Reached by a command that has no function here; the file has been opened by then, but
        // nothing was written to standard output.
        default:
            std::fputs("mediadump: error: the index command goes with the importer family only\n", stderr);
            return kLibraryFailed;
    }
}

}  // namespace mediadump
