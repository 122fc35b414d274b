#include "tests/roads/road_walks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include "tests/container/container_host.h"
#include "tests/roads/elementary_form.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// The numbers of a list of frames or samples, the first few of them.
std::string first_of(const std::vector<int64_t>& numbers) {
    std::ostringstream text;
    for (size_t i = 0; i < numbers.size() && i < 8; ++i) text << (i ? ", " : "") << numbers[i];
    if (numbers.size() > 8) text << ", ...";
    return text.str();
}

std::string joined(const std::vector<std::string>& texts) {
    std::ostringstream text;
    for (size_t i = 0; i < texts.size() && i < 4; ++i) text << (i ? " / " : "") << '"' << texts[i] << '"';
    return texts.empty() ? "no error text" : text.str();
}

bool mentions(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(wanted) != std::string::npos; });
}

/// The text that the table says the host gets where the library leaves out a mode or a part of it.
const std::string* refusal_of(const Road& road, const std::string& key) {
    for (const std::string& candidate : {key, key.substr(0, key.find('.'))}) {
        const auto found = road.refused.find(candidate);
        if (found != road.refused.end()) return &found->second;
    }
    return nullptr;
}

/// A missing part: a finding, unless the table says the library leaves it out; then the host must have been
/// told so.
void missing(const Road& road, const std::string& key, const std::string& what,
             const std::vector<std::string>& errors, Findings& findings) {
    const std::string* refusal = refusal_of(road, key);
    if (!refusal) {
        findings[key].push_back(what + ": " + joined(errors));
    } else if (!mentions(errors, *refusal)) {
        findings[key].push_back("the host is not told \"" + *refusal + "\"; it gets " + joined(errors));
    }
}

/// A part of the file that ffmpeg does not find either and that the table says the library leaves out: the
/// open must have told the host why, in `told`.
void told_at_open(const Road& road, const std::string& mode, const Reference& reference,
                  const std::vector<std::string>& told, Findings& findings) {
    for (const auto& [part, found] :
         {std::pair{"video", reference.has_video()}, {"audio", reference.has_audio()}}) {
        const std::string key = mode + "." + part;
        const auto refusal = road.refused.find(key);
        if (found || refusal == road.refused.end()) continue;
        if (!mentions(told, refusal->second))
            findings[key].push_back("the open does not tell \"" + refusal->second + "\"; it tells " +
                                    joined(told));
    }
}

/// Whether the container family hands the coded video of the row's files out as an elementary stream that
/// decodes from any key frame, not as the container holds it (container.h).
bool hands_out_elementary_stream(const Road& road) {
    return road.row == "mp4" || road.row == "dmf" || road.row == "asf";
}

/// Each picture of `got` against the one at the same place of `expected`.
void compare_pictures(const std::vector<Bytes>& got, const std::vector<Bytes>& expected,
                      const std::string& what, std::vector<std::string>& found) {
    if (got.size() != expected.size()) {
        found.push_back(what + ": " + std::to_string(got.size()) + " pictures, ffmpeg decodes " +
                        std::to_string(expected.size()));
    }
    std::vector<int64_t> wrong;
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if (got[i] != expected[i]) wrong.push_back(static_cast<int64_t>(i));
    }
    if (!wrong.empty()) {
        found.push_back(what + ": " + std::to_string(wrong.size()) + " of " + std::to_string(got.size()) +
                        " pictures differ from ffmpeg's (" + first_of(wrong) + ")");
    }
}

/// Every frame sought once in a fixed shuffled order; `seek` answers the picture or nothing.
template <class Seek>
void compare_shuffled_seeks(const std::vector<Bytes>& in_order, Seek seek, std::vector<std::string>& found) {
    std::vector<size_t> order(in_order.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    std::vector<int64_t> failed, wrong;
    for (const size_t frame : order) {
        const std::optional<Bytes> picture = seek(frame);
        if (!picture) {
            failed.push_back(static_cast<int64_t>(frame));
        } else if (*picture != in_order[frame]) {
            wrong.push_back(static_cast<int64_t>(frame));
        }
    }
    if (!failed.empty()) {
        found.push_back("seeks: " + std::to_string(failed.size()) + " of " + std::to_string(order.size()) +
                        " fail (" + first_of(failed) + ")");
    }
    if (!wrong.empty()) {
        found.push_back("seeks: " + std::to_string(wrong.size()) + " of " + std::to_string(order.size()) +
                        " give another picture than reading in order (" + first_of(wrong) + ")");
    }
}

/// Samples in one of ffmpeg's raw formats, as values in steps of a 16-bit sample.
struct SampleFormat {
    std::string name;  ///< ffmpeg's
    size_t bytes;
    double at(const uint8_t* value) const {
        if (name == "u8") return (value[0] - 128) * 256.0;
        if (name == "s16le") return static_cast<int16_t>(value[0] | value[1] << 8);
        if (name == "s24le") {
            const int32_t word = static_cast<int32_t>(uint32_t{value[0]} << 8 | uint32_t{value[1]} << 16 |
                                                      uint32_t{value[2]} << 24);
            return word / 65536.0;
        }
        if (name == "s32le") {
            int32_t word;
            std::memcpy(&word, value, 4);
            return word / 65536.0;
        }
        float sample;
        std::memcpy(&sample, value, 4);
        return sample * 32768.0;
    }
};

SampleFormat format_of(uint32_t bits, bool floating) {
    if (bits == 8) return {"u8", 1};
    if (bits == 24) return {"s24le", 3};
    if (bits == 32) return floating ? SampleFormat{"f32le", 4} : SampleFormat{"s32le", 4};
    return {"s16le", 2};
}

/// The largest distance of `got` from `expected` from value `at` on, over the values they share.
double largest_distance(std::span<const uint8_t> got, std::span<const uint8_t> expected, size_t at,
                        const SampleFormat& format) {
    double largest = 0;
    for (size_t i = 0; (i + 1) * format.bytes <= got.size() && (at + i + 1) * format.bytes <= expected.size();
         ++i) {
        largest = std::max(largest, std::abs(format.at(&got[i * format.bytes]) -
                                             format.at(&expected[(at + i) * format.bytes])));
    }
    return largest;
}

/// Whether samples read after a seek fit the place asked for better than one sample frame either side.
bool fits_best(std::span<const uint8_t> got, std::span<const uint8_t> expected, size_t at, size_t channels,
               const SampleFormat& format) {
    const auto misfit = [&](ptrdiff_t shift) {
        double sum = 0;
        const size_t values = got.size() / format.bytes;
        for (size_t i = 0; i < values; ++i) {
            const ptrdiff_t there = static_cast<ptrdiff_t>(at + i) + shift;
            if (there < 0 || size_t(there + 1) * format.bytes > expected.size()) continue;
            const double d =
                format.at(&got[i * format.bytes]) - format.at(&expected[size_t(there) * format.bytes]);
            sum += d * d;
        }
        return sum;
    };
    const auto step = static_cast<ptrdiff_t>(channels);
    return misfit(0) < misfit(-step) && misfit(0) < misfit(step);
}

/// Samples after a seek that differ from reading in order where the table says that the codec's decoder
/// carries a state that a restart cannot give back: right when they are, bit for bit, what the reference
/// decoder gives started afresh at the packet where the library restarts its own (a frame before the frame
/// of the sample in the importer, two in the container family, for the overlap of the frames), and no
/// further from reading in order than the table's bound. `sample` is numbered as ffmpeg's decode from the
/// start.
bool restarted_alike(const Road& road, const std::string& key, Reference& reference,
                     std::span<const uint8_t> got, int64_t sample, double from_in_order,
                     const SampleFormat& format) {
    const auto restart = road.restarted.find(key);
    if (restart == road.restarted.end() || format.name != "s16le" || from_in_order > restart->second.bound)
        return false;
    RestartedDecodes& decodes = reference.restarted();
    const int back = key.starts_with("decoded.") ? 2 : 1;
    const int packet = std::max(decodes.packet_of(sample) - back, 0);
    const auto count = static_cast<int64_t>(got.size() / (size_t{reference.channels()} * format.bytes));
    const Bytes expected = decodes.from(packet, sample, count);
    if (expected.size() != got.size() || !std::equal(got.begin(), got.end(), expected.begin())) return false;
    reference.restarts_used().insert(key);
    return true;
}

/// What ffmpeg decodes of the audio, ended where the container says the samples end: ffmpeg decodes the
/// whole of the last frame of an MP4 track.
Bytes expected_samples(Reference& reference, const Road& road, const SampleFormat& format) {
    Bytes samples = reference.samples(format.name);
    if (road.row == "mp4") {
        const auto stream = ffprobe_stream(reference.path(), "a:0");
        const auto duration = stream.find("duration");
        const auto rate = stream.find("sample_rate");
        if (duration != stream.end() && rate != stream.end() && duration->second != "N/A") {
            const auto frames =
                static_cast<size_t>(std::llround(std::stod(duration->second) * std::stod(rate->second)));
            samples.resize(std::min(samples.size(), frames * reference.channels() * format.bytes));
        }
    }
    return samples;
}

/// Audio read in order against ffmpeg's, then 40 seeks against the reading in order. `read` fills a
/// buffer from where the stream stands and answers the sample frames given (0 at the end, negative on a
/// failure); `seek` does the same from a sample frame.
template <class Read, class Seek>
void compare_audio(const Road& road, const std::string& key, Reference& reference, const Bytes& expected,
                   const SampleFormat& format, size_t channels, int64_t total, Read read, Seek seek,
                   std::vector<std::string>& found) {
    const SampleTolerance tolerance = tolerance_of(road);
    const size_t frame_bytes = channels * format.bytes;
    const int64_t expected_total = static_cast<int64_t>(expected.size() / frame_bytes);
    if (total >= 0 && total != expected_total) {
        found.push_back("audio: " + std::to_string(total) + " sample frames, ffmpeg decodes " +
                        std::to_string(expected_total));
    }
    Bytes in_order;
    const int32_t sizes[] = {1, 333, 4096, 1152, 7, 2000, 80};
    for (size_t request = 0;; ++request) {
        Bytes block(size_t(sizes[request % 7]) * frame_bytes);
        const int32_t got = read(block.data(), sizes[request % 7]);
        if (got < 0) {
            found.push_back("audio: reading in order fails after " +
                            std::to_string(in_order.size() / frame_bytes) + " sample frames");
            break;
        }
        if (got == 0) break;
        in_order.insert(in_order.end(), block.begin(), block.begin() + ptrdiff_t(size_t(got) * frame_bytes));
        if (in_order.size() > expected.size() + 48000 * frame_bytes) break;
    }
    if (total >= 0 && int64_t(in_order.size() / frame_bytes) != total) {
        found.push_back("audio: reading in order gives " + std::to_string(in_order.size() / frame_bytes) +
                        " sample frames of " + std::to_string(total));
    }
    const double in_order_distance = largest_distance(in_order, expected, 0, format);
    if (in_order_distance > tolerance.in_order) {
        found.push_back("audio in order: a sample is " + std::to_string(in_order_distance) +
                        " from ffmpeg's (allowed " + std::to_string(tolerance.in_order) + ")");
    }
    const int64_t frames = static_cast<int64_t>(in_order.size() / frame_bytes);
    if (frames == 0) return;
    std::mt19937 random(7);
    std::vector<int64_t> failed, wrong;
    std::string first_wrong;
    for (int round = 0; round < 40; ++round) {
        const int64_t sample = std::uniform_int_distribution<int64_t>(0, frames - 1)(random);
        const int32_t count = std::uniform_int_distribution<int32_t>(1, 3000)(random);
        const auto wanted = static_cast<int32_t>(std::min<int64_t>(count, frames - sample));
        Bytes block(size_t(count) * frame_bytes);
        const int32_t got = seek(block.data(), sample, count);
        if (got != wanted) {
            failed.push_back(sample);
            continue;
        }
        block.resize(size_t(got) * frame_bytes);
        const size_t at = size_t(sample) * channels;
        const double distance = largest_distance(block, in_order, at, format);
        const bool right = tolerance.fits_best ? fits_best(block, in_order, at, channels, format)
                                               : distance <= tolerance.after_seek;
        if (!right && !restarted_alike(road, key, reference, block, sample, distance, format)) {
            wrong.push_back(sample);
            if (wrong.size() == 1) {
                first_wrong = " (the first, " + std::to_string(sample) + " for " + std::to_string(count) +
                              ", by up to " +
                              std::to_string(int(largest_distance(block, in_order, at, format))) + ")";
            }
        }
    }
    if (!failed.empty()) {
        found.push_back("sample seeks: " + std::to_string(failed.size()) +
                        " of 40 fail or give another count (" + first_of(failed) + ")");
    }
    if (!wrong.empty()) {
        found.push_back("sample seeks: " + std::to_string(wrong.size()) +
                        " of 40 differ from reading in order (" + first_of(wrong) + ")" + first_wrong);
    }
}

/// The codecs whose pictures the importer delivers only into a frame of the host's.
bool needs_host_frame(const mpegInInfo& info) {
    return info.avc_present || info.hevc_present || info.prores_present || info.mpeg4_present ||
           info.vc1_present || info.mj2_present || info.dv_present;
}

std::string index_name(const ScratchFolder& folder, const char* extension) {
    return folder.file(std::string("road") + extension);
}

/// ffmpeg's HEVC parser ends an access unit after the zero byte of the next one's four-byte start code;
/// that byte is the start of the next access unit's first NAL unit (ITU-T H.265 B.2, zero_byte), where the
/// library hands it out.
void give_zero_bytes_to_next_access_unit(std::vector<Bytes>& frames) {
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        Bytes& next = frames[i + 1];
        const bool next_has_short_code = next.size() >= 3 && next[0] == 0 && next[1] == 0 && next[2] == 1;
        if (frames[i].empty() || frames[i].back() != 0 || !next_has_short_code) continue;
        frames[i].pop_back();
        next.insert(next.begin(), 0);
    }
}

/// Whether a frame of MPEG-4 Part 2 holds DivX user data that says its B-VOPs are packed ("DivX503b1393p":
/// the user data ends with "p").
bool names_packed_b_vops(const Bytes& frame) {
    const std::string text(frame.begin(), frame.end());
    const size_t at = text.find("DivX");
    if (at == std::string::npos) return false;
    size_t end = text.find(std::string("\0\0\1", 3), at);
    if (end == std::string::npos) end = text.size();
    while (end > at && text[end - 1] == '\0') --end;
    return end > at && text[end - 1] == 'p';
}

}  // namespace

Reference::Reference(std::string opened, std::string path, const Road& road)
    : opened_(std::move(opened)), path_(std::move(path)), road_(road) {
    const auto video = ffprobe_stream(path_, "v:0");
    has_video_ = video.contains("width");
    if (has_video_) {
        width_ = static_cast<uint32_t>(std::stoul(video.at("width")));
        height_ = static_cast<uint32_t>(std::stoul(video.at("height")));
    }
    const auto audio = ffprobe_stream(path_, "a:0");
    has_audio_ = audio.contains("channels");
    if (has_audio_) channels_ = static_cast<uint32_t>(std::stoul(audio.at("channels")));
}

namespace {

/// The times of the pictures that ffmpeg decodes, in the order it gives them.
std::vector<int64_t> picture_times(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v fatal -select_streams v:0 -show_entries frame=best_effort_timestamp "
        "-of default=nw=1:nk=1 '" +
        path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<int64_t> times;
    for (std::string line; std::getline(lines, line);)
        times.push_back(line.empty() || line == "N/A" ? -1 : std::stoll(line));
    return times;
}

/// The pictures with each gap in their times filled by the picture before it, as many times as frames are
/// missing there; the frame period is the commonest step between times.
std::vector<Bytes> with_gaps_filled(std::vector<Bytes> pictures, const std::vector<int64_t>& times) {
    if (times.size() != pictures.size() || times.size() < 2) return pictures;
    std::map<int64_t, int> steps;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) ++steps[times[i] - times[i - 1]];
    if (steps.empty()) return pictures;
    const int64_t period = std::max_element(steps.begin(), steps.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                           })->first;
    std::vector<Bytes> filled = {pictures[0]};
    for (size_t i = 1; i < pictures.size(); ++i) {
        const int64_t missing =
            times[i] > times[i - 1] ? (times[i] - times[i - 1] + period / 2) / period - 1 : 0;
        for (int64_t k = 0; k < missing; ++k) filled.push_back(Bytes(filled.back()));
        filled.push_back(std::move(pictures[i]));
    }
    return filled;
}

}  // namespace

const std::vector<Bytes>& Reference::pictures(bool constant_rate) {
    auto found = pictures_.find(constant_rate);
    if (found == pictures_.end()) {
        const std::string format = road_.video == "Motion JPEG" ? "yuvj420p" : "yuv420p";
        const Bytes bytes = output_of(
            "ffmpeg -nostdin -v fatal -flags unaligned -i '" + path_ +
            "' -map 0:v:0 -fps_mode passthrough -sws_flags bicubic+accurate_rnd+bitexact -f rawvideo "
            "-pix_fmt " +
            format + " -");
        const size_t size = size_t{width_} * height_ + 2 * size_t{(width_ + 1) / 2} * ((height_ + 1) / 2);
        std::vector<Bytes> pictures;
        for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size)
            pictures.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
        // ffmpeg's constant rate repeats the picture after a gap of one frame, and the one before a longer
        // gap.
        if (constant_rate) pictures = with_gaps_filled(std::move(pictures), picture_times(path_));
        found = pictures_.emplace(constant_rate, std::move(pictures)).first;
    }
    return found->second;
}

const Bytes& Reference::samples(const std::string& format) {
    auto found = samples_.find(format);
    if (found == samples_.end()) {
        // The library reads an MP3 file with its encoder delay and padding, which ffmpeg trims unless asked
        // to leave them.
        const std::string input = path_.ends_with(".mp3") ? "-flags2 +skip_manual " : "";
        const Bytes bytes = output_of("ffmpeg -nostdin -v fatal " + input + "-i '" + path_ +
                                      "' -map 0:a:0 -f " + format + " -");
        found = samples_.emplace(format, bytes).first;
    }
    return found->second;
}

const std::vector<Bytes>& Reference::coded_frames() {
    if (!coded_) {
        coded_.emplace();
        if (hands_out_elementary_stream(road_)) {
            const ElementaryForm form(ffprobe_stream(path_, "v:0").at("codec_name"),
                                      configuration_of(path_, "v:0"));
            std::vector<CopiedPacket> packets = copied_packets(path_, "v:0");
            const ScratchFolder folder;
            if (!packets.empty() && names_packed_b_vops(packets.front().bytes)) {
                // The library hands packed B-VOPs out a VOP in each frame's place, as ffmpeg's filter that
                // unpacks them copies them.
                const std::string unpacked = folder.file("unpacked.avi");
                output_of("ffmpeg -nostdin -v error -y -i '" + path_ +
                          "' -map 0:v:0 -c copy -bsf:v mpeg4_unpack_bframes '" + unpacked + "'");
                packets = copied_packets(unpacked, "v:0");
            }
            for (const CopiedPacket& packet : packets) coded_->push_back(form.of(packet));
        } else {
            const Bytes bytes = ffmpeg_output(path_, "-map 0:v:0 -c copy -f data");
            const Bytes sizes = output_of(
                "ffprobe -v fatal -select_streams v:0 -show_entries packet=size "
                "-of default=nw=1 '" +
                path_ + "'");
            std::istringstream lines(std::string(sizes.begin(), sizes.end()));
            size_t at = 0;
            for (std::string line; std::getline(lines, line);) {
                if (!line.starts_with("size=")) continue;
                const size_t size = std::min<size_t>(std::stoul(line.substr(5)), bytes.size() - at);
                coded_->emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
                at += size;
            }
            if (at != bytes.size())
                throw std::runtime_error("ffprobe's packets are not the bytes that ffmpeg copies: " + path_);
            if (road_.video == "HEVC") give_zero_bytes_to_next_access_unit(*coded_);
        }
    }
    return *coded_;
}

RestartedDecodes& Reference::restarted() {
    if (!restarted_) restarted_ = std::make_unique<RestartedDecodes>(path_);
    return *restarted_;
}

size_t Reference::video_packets() {
    if (!packets_) {
        const Bytes text = output_of(
            "ffprobe -v fatal -select_streams v:0 -count_packets -show_entries "
            "stream=nb_read_packets -of csv=p=0 '" +
            path_ + "'");
        packets_ = static_cast<size_t>(std::stoul(std::string(text.begin(), text.end())));
    }
    return *packets_;
}

SampleTolerance tolerance_of(const Road& road) {
    const std::string& audio_codec = road.audio;
    // MPEG audio rounds with a state carried from frame to frame; the AAC decoder draws noise from a
    // generator that runs on through the stream. All far below what one sample of the test signals moves, so
    // that a wrong offset shows. WMA is exact: a seek in WMA version 1, whose noise bands draw from such a
    // generator too, decodes from the start.
    if (audio_codec == "MPEG audio" || audio_codec == "MP3") return {1, 1};
    // AC-3 and E-AC-3 read in order are ffmpeg's decode exactly. Their zero-bit mantissas are dithered from
    // a generator seeded once per decoder, so after a seek a sample differs from reading in order: in this
    // table's seeks by up to 12 (in the last frames of the AC-3 file of 1080i), elsewhere by 1 or 2, and by
    // nothing more (the README gives what other files of the tests show).
    if (audio_codec == "AC-3" || audio_codec == "E-AC-3") return {0, 12};
    if (audio_codec.starts_with("AAC")) return {64, 64};
    if (audio_codec.starts_with("AMR")) return {0, 0, true};
    // QuickTime's IMA ADPCM starts each 34-byte chunk from its header, which holds the predictor's 9 high
    // bits: ffmpeg carries the low 7 on from the chunk before while the high ones agree, which only a
    // decode from the stream's start can do. After a seek the library gives what it gives in order.
    if (audio_codec == "IMA ADPCM" && road.row == "mp4") return {127, 0};
    return {};
}

void walk_importer(const Road& road, const std::string& mode, Reference& reference, Findings& findings) {
    ImporterHost host(FOURCC_I420, mode == "scan" || mode == "sr");
    mpegInInfo& info = host.info();
    const bool sr = mode == "sr";
    // Which codec it is, to know where its pictures can go: SR mode hands them out in the library's buffers.
    info.file_name = reference.opened().c_str();
    const bool own_frame = !sr && mpegInGetInfo(&info) == 0 && needs_host_frame(info);
    mpegInClose(&info);
    info.file_name = nullptr;
    host.take_errors();
    info.use_external_frame = own_frame ? 1 : 0;
    info.use_all_frames = sr ? 1 : 0;
    info.keep_audio_start = 1;
    info.scan_mode = mode == "scan" || mode == "sr" ? 1 : 0;

    bool opened = host.open(reference.opened());
    ScratchFolder folder;
    if (opened && mode == "saved") {
        const std::string audio = index_name(folder, ".adx");
        const std::string video = index_name(folder, ".vdx");
        const bool had_video = info.video_present != 0;
        const bool had_audio = info.audio_present != 0;
        const bool saved = mpegInSaveIdx(&info, had_audio ? audio.c_str() : nullptr,
                                         had_video ? video.c_str() : nullptr) == 0;
        mpegInClose(&info);
        if (!saved) {
            missing(road, mode, "saving the index files fails", host.take_errors(), findings);
            return;
        }
        namespace fs = std::filesystem;
        if (had_video && !fs::exists(video)) findings[mode + ".video"].push_back("no video index saved");
        if (had_audio && !fs::exists(audio)) findings[mode + ".audio"].push_back("no audio index saved");
        info.file_name = reference.opened().c_str();
        opened = mpegInOpenMPEGIdx(&info, fs::exists(audio) ? audio.c_str() : nullptr,
                                   fs::exists(video) ? video.c_str() : nullptr, 0) == 0;
        info.file_name = nullptr;
    }
    const std::vector<std::string> open_errors = host.take_errors();
    if (!opened) {
        missing(road, mode, "the open fails", open_errors, findings);
        return;
    }
    if (road.refused.contains(mode) && !mentions(open_errors, road.refused.at(mode))) {
        findings[mode].push_back("the host is not told \"" + road.refused.at(mode) + "\"; it gets " +
                                 joined(open_errors));
    }
    told_at_open(road, mode, reference, host.take_warnings(), findings);
    if (reference.has_video() && !info.video_present)
        missing(road, mode + ".video", "no video", open_errors, findings);
    if (reference.has_video() && info.video_present) {
        std::vector<std::string>& found = findings[mode + ".video"];
        // A file cut inside a group lacks pictures of its first group: scan and SR mode fill the gap in the
        // times by repeating the picture before it, as ffmpeg does at a constant rate; index mode keeps the
        // coded pictures.
        const std::vector<Bytes>& expected =
            reference.pictures(road.file.find("_cut") != std::string::npos && (mode == "scan" || sr));
        HostFrame host_frame;
        if (own_frame) host_frame.attach(info);
        const auto picture = [&] { return own_frame ? host_frame.picture() : copy_i420(info); };
        if (info.width != reference.width() || info.height != reference.height()) {
            found.push_back("pictures of " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                            ", ffmpeg's of " + std::to_string(reference.width()) + "x" +
                            std::to_string(reference.height()));
        } else {
            // The frames in front of the first picture that decodes (the leading pictures of a cut, which
            // refer to pictures cut away, and in SR mode the frames of the sound that starts before the
            // pictures) are substitutes, which ffmpeg does not decode: the pictures after them are ffmpeg's.
            std::vector<Bytes> in_order;
            size_t leading = 0;
            const size_t most = std::max<size_t>(info.frame_count, expected.size()) + 8;
            uint32_t result = mpegInSeekFrame(&info, 0);
            for (; result == 0 && in_order.size() <= most; result = mpegInGetNextFrame(&info)) {
                if (in_order.size() == leading && info.picture_substituted) ++leading;
                in_order.push_back(picture());
            }
            if (info.frame_count - std::min<size_t>(leading, info.frame_count) != expected.size()) {
                found.push_back("frame_count " + std::to_string(info.frame_count) + " (" +
                                std::to_string(leading) + " leading substitutes), ffmpeg decodes " +
                                std::to_string(expected.size()));
            }
            if (result != 2) {
                found.push_back("reading in order ends after " + std::to_string(in_order.size()) +
                                " pictures with " + std::to_string(result) + ": " +
                                joined(host.take_errors()));
            }
            compare_pictures(std::vector<Bytes>(in_order.begin() + int64_t(leading), in_order.end()),
                             expected, "in order", found);
            compare_shuffled_seeks(
                in_order,
                [&](size_t frame) -> std::optional<Bytes> {
                    if (mpegInSeekFrame(&info, uint32_t(frame)) != 0) return std::nullopt;
                    return picture();
                },
                found);
        }
        info.external_frame_desc = nullptr;
    }

    if (reference.has_audio() && !info.audio_present)
        missing(road, mode + ".audio", "no audio", open_errors, findings);
    if (reference.has_audio() && info.audio_present) {
        std::vector<std::string>& found = findings[mode + ".audio"];
        const SampleFormat format = format_of(info.bits_per_sample, info.float_samples != 0);
        const size_t channels = info.bytes_per_sample_frame / format.bytes;
        if (channels != reference.channels()) {
            found.push_back("audio of " + std::to_string(channels) + " channels, ffmpeg's of " +
                            std::to_string(reference.channels()));
            return;
        }
        const int64_t total = info.total_samples;
        compare_audio(
            road, mode + ".audio", reference, expected_samples(reference, road, format), format, channels,
            total,
            [&](uint8_t* into, int32_t count) -> int32_t {
                if (info.current_sample >= info.total_samples) return 0;
                count =
                    static_cast<int32_t>(std::min<int64_t>(count, info.total_samples - info.current_sample));
                const int32_t got = mpegInGetNextSample(&info, into, count);
                return got < 1 ? -1 : got;
            },
            [&](uint8_t* into, int64_t sample, int32_t count) {
                return mpegInSeekSample64(&info, into, sample, count);
            },
            found);
    }
}

namespace {

/// The first stream of title 0 of a kind, or -1.
int32_t first_stream(trovixContext* context, bool video, tvx_stream_info_t& info) {
    tvx_title_info_t title{};
    if (trovixGetTitleInfo(context, 0, &title) != TVX_OK) return -1;
    for (uint32_t i = 0; i < title.stream_count; ++i) {
        if (trovixGetStreamInfo(context, 0, int32_t(i), &info) != TVX_OK) continue;
        const uint32_t type = info.format.stream_type;
        if (video ? type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST
                  : type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST)
            return int32_t(i);
    }
    return -1;
}

struct StreamCloser {
    void operator()(stream_instance* stream) const { trovixStreamFree(stream); }
};
using StreamPtr = std::unique_ptr<stream_instance, StreamCloser>;

StreamPtr new_stream(trovixContext* context, int32_t index, bool coded) {
    tvx_stream_settings_t settings{};
    settings.stream_idx = uint32_t(index);
    settings.flags = coded ? TVX_STREAM_CODED : 0;
    return StreamPtr(trovixStreamNew(context, &settings, nullptr));
}

void walk_coded_video(trovixContext* context, int32_t index, Reference& reference,
                      std::vector<std::string>& found) {
    StreamPtr stream = new_stream(context, index, true);
    if (!stream) {
        found.push_back("the coded stream cannot be made: \"" + last_error + "\"");
        return;
    }
    // Every sample from the start, its time and bytes.
    std::vector<std::pair<int64_t, Bytes>> samples;
    std::vector<bool> decoding_only;
    Bytes joined_bytes;
    tvx_sample_settings_t wanted{};
    wanted.num_samples = 1;
    tvx_sample_info_t out{};
    uint32_t result = TVX_OK;
    while ((result = trovixStreamGetNext(stream.get(), &wanted, &out)) == TVX_OK) {
        samples.emplace_back(out.time, Bytes(out.data, out.data + out.size));
        decoding_only.push_back(out.marked != 0);
        joined_bytes.insert(joined_bytes.end(), out.data, out.data + out.size);
    }
    if (result != TVX_END)
        found.push_back("reading in order ends with " + std::to_string(result) + ": \"" + last_error + "\"");
    if (samples.size() != reference.video_packets()) {
        found.push_back(std::to_string(samples.size()) + " coded frames, ffmpeg copies " +
                        std::to_string(reference.video_packets()));
    }
    const std::vector<Bytes>& expected = reference.coded_frames();
    Bytes expected_bytes;
    for (const Bytes& frame : expected)
        expected_bytes.insert(expected_bytes.end(), frame.begin(), frame.end());
    if (joined_bytes != expected_bytes) {
        found.push_back("the coded frames (" + std::to_string(joined_bytes.size()) +
                        " bytes) are not ffmpeg's (" + std::to_string(expected_bytes.size()) + " bytes)");
    }
    std::vector<int64_t> differing;
    for (size_t i = 0; i < std::min(samples.size(), expected.size()); ++i) {
        if (samples[i].second != expected[i]) differing.push_back(int64_t(i));
    }
    if (!differing.empty()) {
        found.push_back("coded frames: " + std::to_string(differing.size()) + " of " +
                        std::to_string(samples.size()) + " are not ffmpeg's packet at their place (" +
                        first_of(differing) + ")");
    }
    // Frame N is the sample shown N-th. A sample marked as needed for decoding only is not shown: the leading
    // pictures of a cut, which refer to pictures cut away, as ffmpeg does not decode them either.
    std::vector<std::pair<int64_t, Bytes>> shown;
    for (size_t i = 0; i < samples.size(); ++i)
        if (!decoding_only[i]) shown.push_back(samples[i]);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order(shown.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    std::vector<int64_t> wrong;
    for (const size_t frame : order) {
        tvx_seek_settings_t seek{};
        seek.position = int64_t(frame);
        out = tvx_sample_info_t{};
        const bool right =
            trovixStreamSeek(stream.get(), &seek, &wanted, &out) == TVX_OK &&
            out.time == shown[frame].first &&
            std::equal(out.data, out.data + out.size, shown[frame].second.begin(), shown[frame].second.end());
        if (!right) wrong.push_back(int64_t(frame));
    }
    if (!wrong.empty()) {
        found.push_back("coded seeks: " + std::to_string(wrong.size()) + " of " +
                        std::to_string(order.size()) +
                        " land elsewhere than the frame shown at that place (" + first_of(wrong) + ")");
    }
}

/// An I420 picture that the library writes into.
struct DecodedPicture {
    DecodedPicture(uint32_t width, uint32_t height) {
        const size_t luma = size_t{width} * height;
        const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
        bytes.resize(luma + 2 * chroma);
        frame.width = width;
        frame.height = height;
        frame.fourcc = FOURCC_I420;
        frame.planes[0] = bytes.data();
        frame.planes[1] = bytes.data() + luma;
        frame.planes[2] = bytes.data() + luma + chroma;
        frame.strides[0] = int32_t(width);
        frame.strides[1] = frame.strides[2] = int32_t((width + 1) / 2);
    }
    Bytes bytes;
    frame_desc frame{};
};

void walk_decoded_video(trovixContext* context, int32_t index, const tvx_stream_info_t& info,
                        Reference& reference, std::vector<std::string>& found) {
    if (info.width != reference.width() || info.height != reference.height()) {
        found.push_back("pictures of " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                        ", ffmpeg's of " + std::to_string(reference.width()) + "x" +
                        std::to_string(reference.height()));
        return;
    }
    StreamPtr stream = new_stream(context, index, false);
    if (!stream) {
        found.push_back("the decoded stream cannot be made: \"" + last_error + "\"");
        return;
    }
    DecodedPicture picture(info.width, info.height);
    tvx_sample_settings_t wanted{};
    wanted.num_samples = 1;
    wanted.p_frame = &picture.frame;
    std::vector<Bytes> in_order;
    uint32_t result = TVX_OK;
    for (;;) {
        tvx_sample_info_t out{};
        result = trovixStreamGetNext(stream.get(), &wanted, &out);
        if (result != TVX_OK || in_order.size() > reference.pictures().size() + 8) break;
        in_order.push_back(picture.bytes);
    }
    if (result != TVX_END) {
        found.push_back("reading in order ends after " + std::to_string(in_order.size()) + " pictures with " +
                        std::to_string(result) + ": \"" + last_error + "\"");
    }
    compare_pictures(in_order, reference.pictures(), "in order", found);
    compare_shuffled_seeks(
        in_order,
        [&](size_t frame) -> std::optional<Bytes> {
            tvx_seek_settings_t seek{};
            seek.position = int64_t(frame);
            tvx_sample_info_t out{};
            if (trovixStreamSeek(stream.get(), &seek, &wanted, &out) != TVX_OK) return std::nullopt;
            return picture.bytes;
        },
        found);
}

void walk_decoded_audio(const Road& road, trovixContext* context, int32_t index,
                        const tvx_stream_info_t& info, Reference& reference, Findings& findings) {
    StreamPtr stream = new_stream(context, index, false);
    if (!stream) {
        missing(road, "decoded.audio", "the decoded stream cannot be made", {last_error}, findings);
        return;
    }
    std::vector<std::string>& found = findings["decoded.audio"];
    const auto* details = static_cast<const audio_details*>(info.format.details);
    const size_t channels = details ? details->channels : 0;
    if (channels != reference.channels()) {
        found.push_back("audio of " + std::to_string(channels) + " channels, ffmpeg's of " +
                        std::to_string(reference.channels()));
        return;
    }
    // Samples come as wide as the stream's, 16 bits from a decoder unless it is told otherwise.
    const uint32_t bits = details->bits_per_sample == 0    ? 16
                          : details->bits_per_sample == 20 ? 24
                                                           : details->bits_per_sample;
    const SampleFormat format = format_of(bits, false);
    const auto step = [&](uint8_t* into, int32_t count, const int64_t* sample) -> int32_t {
        tvx_sample_settings_t wanted{};
        wanted.num_samples = uint32_t(count);
        wanted.destination = into;
        tvx_sample_info_t out{};
        uint32_t result;
        if (sample) {
            tvx_seek_settings_t seek{};
            seek.position = *sample;
            result = trovixStreamSeek(stream.get(), &seek, &wanted, &out);
        } else {
            result = trovixStreamGetNext(stream.get(), &wanted, &out);
        }
        if (result == TVX_END) return 0;
        return result == TVX_OK ? int32_t(out.count) : -1;
    };
    // The listed count is what decoding delivers, which a host sizes its reading by; but of AAC the family
    // lists a frame less than it decodes (it takes one frame off the stream's length), so there only the
    // reading is checked.
    const int64_t listed = road.audio.starts_with("AAC") ? -1 : info.sample_count;
    compare_audio(
        road, "decoded.audio", reference, expected_samples(reference, road, format), format, channels, listed,
        [&](uint8_t* into, int32_t count) { return step(into, count, nullptr); },
        [&](uint8_t* into, int64_t sample, int32_t count) {
            // A seek answers the samples of its first request; further ones follow in order.
            int32_t got = step(into, count, &sample);
            while (got > 0 && got < count) {
                const int32_t more = step(into + size_t(got) * channels * format.bytes, count - got, nullptr);
                if (more <= 0) break;
                got += more;
            }
            return got;
        },
        found);
}

}  // namespace

void walk_container(const Road& road, const std::string& mode, Reference& reference, Findings& findings) {
    ContextPtr context = make_context();
    const bool opened =
        context && trovixFileOpen(context.get(), reference.opened().c_str(), nullptr) == TVX_OK;
    if (!opened) {
        missing(road, mode, "the open fails", {last_error}, findings);
        return;
    }
    told_at_open(road, mode, reference, told_warnings, findings);
    tvx_stream_info_t video{};
    tvx_stream_info_t audio{};
    const int32_t video_index = first_stream(context.get(), true, video);
    const int32_t audio_index = first_stream(context.get(), false, audio);
    if (reference.has_video() && video_index < 0)
        findings[mode + ".video"].push_back("no video stream listed");
    if (reference.has_audio() && audio_index < 0 && mode == "decoded")
        findings[mode + ".audio"].push_back("no audio stream listed");
    if (mode == "coded") {
        if (reference.has_video() && video_index >= 0)
            walk_coded_video(context.get(), video_index, reference, findings[mode + ".video"]);
        return;
    }
    if (reference.has_video() && video_index >= 0)
        walk_decoded_video(context.get(), video_index, video, reference, findings[mode + ".video"]);
    if (reference.has_audio() && audio_index >= 0)
        walk_decoded_audio(road, context.get(), audio_index, audio, reference, findings);
}

namespace {

/// What the example host printed and answered.
struct Run {
    int status = -1;
    Bytes output;
    std::string errors;
};

Run mediadump(const std::string& arguments) {
    const ScratchFolder folder;
    const std::string output = folder.file("out");
    const std::string errors = folder.file("errors");
    const int code = std::system(
        ("'" TROVIX_BIN_DIR "/mediadump' " + arguments + " >'" + output + "' 2>'" + errors + "'").c_str());
    const Bytes text = read_file(errors);
    return {WIFEXITED(code) ? WEXITSTATUS(code) : -1, read_file(output),
            std::string(text.begin(), text.end())};
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

/// The value of a key of `mediadump info`, or "".
std::string value_of(const Bytes& listing, const std::string& key) {
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

/// A run that fails: found, unless the table says the library leaves the part out and the host is told so.
bool failed(const Road& road, const std::string& key, const std::string& what, const Run& run,
            Findings& findings) {
    if (run.status == 0) return false;
    const std::string* refusal = refusal_of(road, key);
    if (!refusal || run.errors.find(*refusal) == std::string::npos)
        findings[key].push_back("mediadump " + what + " exits " + std::to_string(run.status) + ": " +
                                run.errors);
    return true;
}

/// An MPEG-1/2 elementary stream with each run of stuffing zero bytes before a start code, and at its end,
/// taken out.
Bytes without_stuffing(const Bytes& stream) {
    Bytes kept;
    kept.reserve(stream.size());
    for (size_t at = 0; at < stream.size();) {
        if (stream[at] != 0) {
            kept.push_back(stream[at++]);
            continue;
        }
        size_t end = at;
        while (end < stream.size() && stream[end] == 0) ++end;
        // A start code's prefix is two zero bytes and a one: more zeros before it are stuffing.
        const bool before_code = end < stream.size() && stream[end] == 1 && end - at >= 2;
        if (before_code) {
            kept.push_back(0);
            kept.push_back(0);
        } else if (end < stream.size()) {
            kept.insert(kept.end(), stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(end));
        }
        at = end;
    }
    return kept;
}

void mediadump_pictures(const Road& road, const std::string& key, const std::string& file,
                        const std::string& options, Reference& reference, bool constant_rate,
                        Findings& findings) {
    const Run all = mediadump("frames " + quoted(file) + " --fourcc I420" + options);
    if (failed(road, key, "frames", all, findings)) return;
    std::vector<std::string>& found = findings[key];
    const std::vector<Bytes>& expected = reference.pictures(constant_rate);
    const size_t size = size_t{reference.width()} * reference.height() +
                        2 * size_t{(reference.width() + 1) / 2} * ((reference.height() + 1) / 2);
    if (size == 0 || all.output.size() % size != 0) {
        found.push_back("mediadump frames writes " + std::to_string(all.output.size()) +
                        " bytes, not whole pictures of " + std::to_string(size));
        return;
    }
    std::vector<Bytes> pictures;
    for (size_t at = 0; at < all.output.size(); at += size)
        pictures.emplace_back(all.output.begin() + ptrdiff_t(at), all.output.begin() + ptrdiff_t(at + size));
    // Frames in front of the first picture that decodes are substitutes, which ffmpeg does not decode.
    const size_t leading = pictures.size() > expected.size() ? pictures.size() - expected.size() : 0;
    compare_pictures(std::vector<Bytes>(pictures.begin() + ptrdiff_t(leading), pictures.end()), expected,
                     "mediadump frames in order", found);
    if (pictures.empty()) return;
    // Some frames in an order of the host's, against the same frames read in order.
    std::vector<size_t> frames(pictures.size());
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = i;
    std::shuffle(frames.begin(), frames.end(), std::mt19937(11));
    frames.resize(std::min<size_t>(frames.size(), 8));
    frames.push_back(frames.front());
    std::string at;
    for (const size_t frame : frames) at += (at.empty() ? "" : ",") + std::to_string(frame);
    const Run some = mediadump("frames " + quoted(file) + " --fourcc I420" + options + " --at " + at);
    if (failed(road, key, "frames --at " + at, some, findings)) return;
    std::vector<int64_t> wrong;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool right =
            some.output.size() >= (i + 1) * size &&
            std::equal(some.output.begin() + ptrdiff_t(i * size),
                       some.output.begin() + ptrdiff_t((i + 1) * size), pictures[frames[i]].begin());
        if (!right) wrong.push_back(int64_t(frames[i]));
    }
    if (!wrong.empty()) {
        found.push_back("mediadump frames --at " + at + ": " + std::to_string(wrong.size()) +
                        " give another picture than reading in order (" + first_of(wrong) + ")");
    }
}

void mediadump_samples(const Road& road, const std::string& key, const std::string& file,
                       const std::string& options, Reference& reference, Findings& findings) {
    const bool container = options.find("--api container") != std::string::npos;
    const Run info = mediadump("info " + quoted(file) + options);
    if (failed(road, key, "info", info, findings)) return;
    std::vector<std::string>& found = findings[key];
    uint32_t bits = 16;
    bool floating = false;
    if (container) {
        // Uncompressed audio comes at its own sample size, decoded audio at 16 bits.
        // The first audio stream of the first title, the one the example host reads.
        std::string stream;
        for (int number = 1; number < 64 && stream.empty(); ++number) {
            const std::string prefix = "title.1.stream." + std::to_string(number) + ".";
            if (!value_of(info.output, prefix + "channels").empty()) stream = prefix;
        }
        const std::string listed = value_of(info.output, stream + "bits_per_sample");
        if (!listed.empty() && listed != "0") bits = uint32_t(std::stoul(listed));
        floating = value_of(info.output, stream + "float_samples") == "1";
    } else {
        const std::string listed = value_of(info.output, "bits_per_sample");
        if (!listed.empty()) bits = uint32_t(std::stoul(listed));
        floating = value_of(info.output, "float_samples") == "1";
    }
    const SampleFormat format = format_of(bits, floating);
    const Run all = mediadump("samples " + quoted(file) + options);
    if (failed(road, key, "samples", all, findings)) return;
    const SampleTolerance tolerance = tolerance_of(road);
    Bytes expected = expected_samples(reference, road, format);
    const size_t frame_bytes = size_t{reference.channels()} * format.bytes;
    int64_t shift = 0;  // Sample N of mediadump's is sample N + shift of ffmpeg's.
    if (!container && reference.has_video()) {
        // Unless the host keeps the sound's own start, the importer lines the sound up with the pictures:
        // sound that starts before the first picture loses what comes before it, or, with every picture
        // kept, gains pictures in front; sound that starts later is led by silence, or starts at its own
        // time. The start times are ffmpeg's, to the microsecond: the best fit of these within a sample.
        const auto start_of = [&](const char* stream) {
            const auto values = ffprobe_stream(reference.path(), stream);
            const auto start = values.find("start_time");
            return start == values.end() || start->second == "N/A" ? 0.0 : std::stod(start->second);
        };
        const auto rate = ffprobe_stream(reference.path(), "a:0").at("sample_rate");
        const auto lead =
            static_cast<int64_t>(std::llround((start_of("v:0") - start_of("a:0")) * std::stod(rate)));
        const auto shifted = [&](int64_t by) {
            Bytes moved;
            if (by < 0) moved.assign(size_t(-by) * frame_bytes, format.name == "u8" ? 0x80 : 0);
            const size_t from = by > 0 ? std::min(expected.size(), size_t(by) * frame_bytes) : 0;
            moved.insert(moved.end(), expected.begin() + ptrdiff_t(from), expected.end());
            return moved;
        };
        // The library's own first picture, where a cut file's first pictures are not ffmpeg's first packet.
        const std::string first_picture = value_of(info.output, "video_start");
        const int64_t own_lead = first_picture.empty()
                                     ? lead
                                     : static_cast<int64_t>(std::llround(
                                           (std::stod(first_picture) - start_of("a:0")) * std::stod(rate)));
        Bytes best = expected;
        double best_distance = largest_distance(all.output, best, 0, format);
        for (const int64_t by : {lead - 1, lead, lead + 1, own_lead - 1, own_lead, own_lead + 1}) {
            Bytes candidate = shifted(by);
            const double distance = largest_distance(all.output, candidate, 0, format);
            if (distance < best_distance) best = std::move(candidate), best_distance = distance, shift = by;
        }
        expected = std::move(best);
    }
    if (all.output.size() != expected.size()) {
        found.push_back("mediadump samples gives " + std::to_string(all.output.size() / frame_bytes) +
                        " sample frames, ffmpeg's from where they start " +
                        std::to_string(expected.size() / frame_bytes));
    }
    const double distance = largest_distance(all.output, expected, 0, format);
    if (distance > tolerance.in_order) {
        found.push_back("mediadump samples in order: a sample is " + std::to_string(distance) +
                        " from ffmpeg's (allowed " + std::to_string(tolerance.in_order) + ")");
    }
    const int64_t frames = frame_bytes ? int64_t(all.output.size() / frame_bytes) : 0;
    if (frames < 4000) {
        found.push_back("mediadump samples gives " + std::to_string(frames) + " sample frames");
        return;
    }
    const std::vector<std::pair<int64_t, int64_t>> ranges = {
        {frames / 2 + 77, 1500}, {3, 700}, {frames - 60, 60}, {frames / 3, 2048}};
    std::string at;
    for (const auto& [first, count] : ranges)
        at += (at.empty() ? "" : ",") + std::to_string(first) + ":" + std::to_string(count);
    const Run some = mediadump("samples " + quoted(file) + options + " --at " + at);
    if (failed(road, key, "samples --at " + at, some, findings)) return;
    size_t offset = 0;
    for (const auto& [first, count] : ranges) {
        const size_t bytes = size_t(count) * frame_bytes;
        if (some.output.size() < offset + bytes) {
            found.push_back("mediadump samples --at " + at + " writes " + std::to_string(some.output.size()) +
                            " bytes");
            return;
        }
        const std::span<const uint8_t> got(some.output.data() + offset, bytes);
        const size_t there = size_t(first) * reference.channels();
        const double off = largest_distance(got, all.output, there, format);
        const bool right = tolerance.fits_best
                               ? fits_best(got, all.output, there, reference.channels(), format)
                               : off <= tolerance.after_seek;
        if (!right && !restarted_alike(road, key, reference, got, first + shift, off, format)) {
            found.push_back("mediadump samples --at " + at + ": the range from " + std::to_string(first) +
                            " differs from reading in order");
        }
        offset += bytes;
    }
}

}  // namespace

void walk_mediadump(const Road& road, const std::string& mode, Reference& reference, Findings& findings) {
    // Index files are written beside the file: each walk has a copy of its own.
    ScratchFolder folder;
    const std::filesystem::path made = fixture(road.file);
    const std::string copy = folder.copy_in(made.string());
    const std::string file = road.row == "dvd" ? copy + "/VIDEO_TS/VTS_01_0.IFO" : copy;
    const bool cut = road.file.find("_cut") != std::string::npos;
    // The coded frames: the container family's coded stream, and the importer's, which SR mode reads.
    const bool coded_mode = mode == "coded";
    if (coded_mode || (mode == "sr" && reference.has_video() && !refusal_of(road, "sr.video"))) {
        if (!reference.has_video()) return;
        const std::string key = mode + ".video";
        const Run coded = mediadump("coded " + quoted(file) + (coded_mode ? " --api container" : ""));
        if (failed(road, key, "coded", coded, findings)) return;
        Bytes expected;
        for (const Bytes& frame : reference.coded_frames())
            expected.insert(expected.end(), frame.begin(), frame.end());
        Bytes output = coded.output;
        if (!coded_mode && road.video.starts_with("MPEG-") && !road.video.starts_with("MPEG-4")) {
            // The importer ends an MPEG-1/2 picture at its last byte of data: the zero bytes that stuff a
            // constant rate before a start code (ISO/IEC 13818-2, 5.3) are not part of it.
            expected = without_stuffing(expected);
            output = without_stuffing(output);
        }
        if (output != expected) {
            findings[key].push_back("mediadump coded writes " + std::to_string(coded.output.size()) +
                                    " bytes, ffmpeg copies " + std::to_string(expected.size()));
        }
        if (coded_mode) return;
    }
    // A mode the library leaves out whole is the library's walk to check: it tells the host why.
    if (road.refused.contains(mode)) return;
    std::string options = " --api container";
    if (mode != "decoded") {
        options = " --mode " + mode;
        if (mode == "saved") {
            const Run index = mediadump("index " + quoted(file));
            if (failed(road, mode, "index", index, findings)) return;
        }
    }
    if (reference.has_video() && !refusal_of(road, mode + ".video"))
        mediadump_pictures(road, mode + ".video", file, options, reference,
                           cut && (mode == "scan" || mode == "sr"), findings);
    if (reference.has_audio() && !refusal_of(road, mode + ".audio"))
        mediadump_samples(road, mode + ".audio", file, options, reference, findings);
}

}  // namespace trovix::test
