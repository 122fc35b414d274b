/*
 * Turns the subtitle stream of a media file into timed units and gives two answers to hold a
 * decoder against: bitmaps from libavcodec and packet times from ffprobe. Demuxing fills a track
 * with codec, extra data and units, and the reference decoder needs nothing but that track, so one
 * put together by hand serves as well. The ffprobe path starts again from the file and works in
 * seconds, while units count 27 MHz ticks. A file, stream or decoder that cannot be opened or
 * found ends in an exception.
 */
#include "tests/modules_subpicture/media_reference.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace trovix::test {
namespace {

// Both the target of the rescaling on reading and the packet time base given to the reference
// decoder, so unit times pass between the two unchanged.
constexpr AVRational kTicks = {1, 27000000};

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

std::unique_ptr<AVPacket, PacketDeleter> new_packet() {
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

// The unit's own size, big-endian in its first two bytes: 0x01 0x2C gives 300. With fewer than two
// bytes the answer is SIZE_MAX, so that such a unit counts as incomplete and takes in the next
// packet.
size_t dvd_unit_size(const Bytes& bytes) {
    return bytes.size() < 2 ? SIZE_MAX : size_t(bytes[0] << 8 | bytes[1]);
}

}  // namespace

SubtitleTrack read_subtitle_track(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    // Takes ownership only after a successful open; from here on each throw closes the input.
    const std::unique_ptr<AVFormatContext, InputDeleter> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) throw std::runtime_error("no stream info");
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0) throw std::runtime_error("no subtitle stream in " + path);
    const AVStream& stream = *input->streams[index];
    SubtitleTrack track;
    track.codec = stream.codecpar->codec_id;
    track.extra_data.assign(stream.codecpar->extradata,
                            stream.codecpar->extradata + stream.codecpar->extradata_size);

    const auto packet = new_packet();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const Bytes bytes(packet->data, packet->data + packet->size);
            Unit* last = track.units.empty() ? nullptr : &track.units.back();
            // A DVD unit shorter than its size word is still open, so this packet continues it:
            // with 300 announced and 200 held, the bytes are appended. The unit keeps the time and
            // end of its first packet.
            if (track.codec == AV_CODEC_ID_DVD_SUBTITLE && last &&
                last->bytes.size() < dvd_unit_size(last->bytes)) {
                last->bytes.insert(last->bytes.end(), bytes.begin(), bytes.end());
            } else {
                Unit& unit = track.units.emplace_back();
                unit.bytes = bytes;
                // Without a timestamp the unit keeps time -1, and the test below then leaves its
                // end at -1 too, since a duration alone gives no end.
                if (packet->pts != AV_NOPTS_VALUE)
                    unit.time = av_rescale_q(packet->pts, stream.time_base, kTicks);
                if (packet->duration > 0 && unit.time >= 0) {
                    unit.end = unit.time + av_rescale_q(packet->duration, stream.time_base, kTicks);
                }
            }
        }
        // av_read_frame hands out a new reference each time, so packets of other streams must be
        // released as well.
        av_packet_unref(packet.get());
    }
    return track;
}

std::vector<ReferenceSubtitle> reference_subtitles(const SubtitleTrack& track,
                                                   const std::map<std::string, std::string>& options) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(track.codec));
    if (!codec) throw std::runtime_error("no reference decoder");
    const std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    context->pkt_timebase = kTicks;
    if (!track.extra_data.empty()) {
        // The context frees this buffer itself, so it must come from FFmpeg's allocator; the
        // zeroed padding is there because decoders may read past the end.
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(track.extra_data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(track.extra_data.begin(), track.extra_data.end(), context->extradata);
        context->extradata_size = static_cast<int>(track.extra_data.size());
    }
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options) av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    const int opened = avcodec_open2(context.get(), codec, &dictionary);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is checked.
    av_dict_free(&dictionary);
    if (opened < 0) throw std::runtime_error("cannot open the reference decoder");

    std::vector<ReferenceSubtitle> subtitles;
    const auto packet = new_packet();
    for (const Unit& unit : track.units) {
        if (av_new_packet(packet.get(), static_cast<int>(unit.bytes.size())) < 0) throw std::bad_alloc();
        std::copy(unit.bytes.begin(), unit.bytes.end(), packet->data);
        packet->pts = unit.time;
        // An end of -1 or one not after the start becomes 0, FFmpeg's value for an unknown
        // duration.
        packet->duration = unit.end > unit.time ? unit.end - unit.time : 0;
        AVSubtitle subtitle{};
        int got = 0;
        // A unit that fails to decode or yields nothing adds no entry, so the result can be
        // shorter than the track and its indices need not match those of the units.
        if (avcodec_decode_subtitle2(context.get(), &subtitle, &got, packet.get()) >= 0 && got) {
            ReferenceSubtitle& out = subtitles.emplace_back();
            out.time = unit.time;
            out.start_ms = subtitle.start_display_time;
            out.end_ms = subtitle.end_display_time;
            for (unsigned i = 0; i < subtitle.num_rects; ++i) {
                const AVSubtitleRect& rect = *subtitle.rects[i];
                if (rect.type != SUBTITLE_BITMAP) continue;
                out.forced = out.forced || (rect.flags & AV_SUBTITLE_FLAG_FORCED);
                ReferenceRect& copy = out.rects.emplace_back();
                copy.x = rect.x;
                copy.y = rect.y;
                copy.width = rect.w;
                copy.height = rect.h;
                for (int row = 0; row < rect.h; ++row) {
                    // Rows may be padded to linesize; copying row by row keeps exactly `width`
                    // bytes of each.
                    const uint8_t* line = rect.data[0] + row * rect.linesize[0];
                    copy.pixels.insert(copy.pixels.end(), line, line + rect.w);
                }
                const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
                copy.colours.assign(palette, palette + rect.nb_colors);
            }
            avsubtitle_free(&subtitle);
        }
        av_packet_unref(packet.get());
    }
    return subtitles;
}

std::vector<ProbedPacket> probed_subtitle_packets(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,duration_time "
        "-of csv=p=0 '" +
        path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<ProbedPacket> packets;
    for (std::string line; std::getline(lines, line);) {
        // Without a comma, substr takes the whole line as the time. An absent or "N/A" duration
        // leaves the optional empty.
        const size_t comma = line.find(',');
        ProbedPacket& packet = packets.emplace_back();
        packet.time = std::stod(line.substr(0, comma));
        const std::string duration = comma == std::string::npos ? "" : line.substr(comma + 1);
        if (!duration.empty() && duration != "N/A") packet.duration = std::stod(duration);
    }
    return packets;
}

// Rounds to the nearest tick because decimal seconds are seldom exact in binary: 1.8 s must give
// 48600000, not one less.
int64_t ticks_of_seconds(double seconds) { return std::llround(seconds * 27000000.0); }

}  // namespace trovix::test
