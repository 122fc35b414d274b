// How fast avc_vdec decodes a 1080p H.264 stream and copies out each picture, beside ffmpeg decoding the
// same stream to raw pictures in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <trovix/module/video_decoder.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns what the command writes to standard output, read in blocks until the pipe closes. Error
// output is not captured.
std::string text_of(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start: " + command);
    std::string text;
    char block[4096];
    while (const size_t count = std::fread(block, 1, sizeof block, pipe)) text.append(block, count);
    // The exit status is known only after the pipe is drained, so the text of a command that
    // failed is dropped here and never returned.
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

const std::string& stream_path() {
    // The script runs on the first call only; later calls get the same path, so both benchmarks
    // decode the same file.
    static const std::string path = [] {
        std::string made = text_of("'" TROVIX_SOURCE_DIR "/scripts/make-fixture' avc_bench_1080p.264");
        // Drops the newline that ends the script's output, which would otherwise become part of
        // the file name.
        made.pop_back();
        return made;
    }();
    return path;
}

const Bytes& stream_bytes() {
    // The whole stream is held in memory, so the module's timed loop does no file reading.
    static const Bytes bytes = [] {
        std::ifstream file(stream_path(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

create_decoder_fn avc_create() {
    // The module is loaded once and its handle is never closed, which keeps the function pointer
    // valid until the process ends.
    static const create_decoder_fn create = [] {
        void* module = dlopen(TROVIX_BIN_DIR "/qv_avc_vdec.so", RTLD_NOW | RTLD_LOCAL);
        if (!module) throw std::runtime_error(dlerror());
        return reinterpret_cast<create_decoder_fn>(dlsym(module, "createDecoderAVC"));
    }();
    return create;
}

/// Copies out every picture that is waiting; answers how many.
int64_t copy_out(bufstream* decoder, Bytes& picture) {
    int64_t count = 0;
    while (decoder->auxinfo(decoder, 0, VIDEO_STATUS, nullptr, 0) & DECODER_OUTPUT_READY) {
        const video_sequence_record* sequence = nullptr;
        decoder->auxinfo(decoder, 0, VIDEO_GET_SEQUENCE, &sequence, sizeof sequence);
        if (!sequence) continue;
        const uint32_t width = sequence->horizontal_size, height = sequence->vertical_size;
        // I420 takes one and a half bytes per pixel: 1920 x 1080 gives 2073600 luma bytes and
        // twice 518400 chroma bytes, 3110400 in all. The buffer is reused, so pictures of an
        // unchanged size allocate nothing.
        picture.resize(size_t{width} * height * 3 / 2);
        frame_desc frame{.width = width, .height = height, .fourcc = FOURCC_I420};
        frame.planes[0] = picture.data();
        frame.planes[1] = picture.data() + size_t{width} * height;
        frame.planes[2] = frame.planes[1] + size_t{width} * height / 4;
        frame.strides[0] = static_cast<int32_t>(width);
        frame.strides[1] = frame.strides[2] = static_cast<int32_t>(width / 2);
        if (decoder->auxinfo(decoder, 0, VIDEO_COPY_PICTURE, &frame, sizeof frame) == 0) ++count;
    }
    return count;
}

void ModuleDecodesToI420(benchmark::State& state) {
    const Bytes& stream = stream_bytes();
    Bytes picture;
    int64_t pictures = 0;
    for (auto _ : state) {
        // Each iteration creates and destroys its own decoder, so that cost is part of the
        // measured time.
        bufstream* decoder = avc_create()(nullptr, 0, nullptr);
        decoder->auxinfo(decoder, 0, DECODER_RESET, nullptr, 0);
        for (size_t at = 0; at < stream.size();) {
            // The return value moves the position on, so bytes that were not taken are offered
            // again after the waiting pictures have been copied out.
            at += decoder->copy(decoder, const_cast<uint8_t*>(stream.data() + at),
                                uint32_t(stream.size() - at));
            pictures += copy_out(decoder, picture);
        }
        // An empty call follows the last byte, and one more round collects the pictures still
        // waiting.
        decoder->copy(decoder, nullptr, 0);
        pictures += copy_out(decoder, picture);
        decoder->release(decoder, 0);
        decoder->destroy(decoder);
    }
    state.counters["pictures"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void FfmpegDecodesToRawvideo(benchmark::State& state) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + stream_path() + "' -f rawvideo -";
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        std::vector<char> block(1 << 20);
        while (const size_t count = std::fread(block.data(), 1, block.size(), pipe)) bytes += int64_t(count);
        if (pclose(pipe) != 0) state.SkipWithError("ffmpeg failed");
    }
    // ffmpeg's pictures are counted from its output size, which holds only for 1920 x 1080 with
    // 4:2:0 chroma and 8-bit samples.
    const double picture_bytes = 1920.0 * 1080 * 3 / 2;
    state.counters["pictures"] =
        benchmark::Counter(double(bytes) / picture_bytes, benchmark::Counter::kIsRate);
}

// Wall time is used because ffmpeg works in a child process, whose processor time would not show
// in this one.
BENCHMARK(ModuleDecodesToI420)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(FfmpegDecodesToRawvideo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
