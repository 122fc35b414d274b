/*
 * Runs a libavcodec subtitle decoder behind the UnitDecoder interface. Bytes gather in one buffer
 * through take until the framing of the kind, or the size limit, says that the unit is whole.
 * decode then moves that buffer into a packet, runs the codec and copies the rectangles it returns
 * into bitmaps with colours or into lines of text. It also empties the buffer, so it has to come
 * between a whole unit and the first bytes of the next.
 */
#include "modules/subtitle_sdec/backend_subtitles.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "modules/ffmpeg/backend.h"
#include "modules/subtitle_sdec/ass_text.h"
#include "platform/host/ticks.h"

namespace trovix::subtitle {
namespace {

/// A unit that grows beyond this is decoded as it stands, which ends it.
constexpr size_t kMostUnitBytes = size_t{1} << 20;

/// PES data of DVB subtitles begins with the data identifier 0x20 and the stream id 0 (EN 300 743, 7.1).
constexpr uint8_t kDvbDataIdentifier = 0x20, kDvbSyncByte = 0x0F, kDvbEndMarker = 0xFF;
// Sync byte, segment type, two bytes of page id and two of length; the length counts only what
// follows these six.
constexpr size_t kDvbSegmentHeader = 6;

// The result is the offset of the first segment and also tells the two framings apart: 2 for PES
// data, 0 for a bare display set.
size_t dvb_payload_start(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kDvbDataIdentifier && bytes[1] == 0 ? 2 : 0;
}

constexpr uint8_t kDvbEndOfDisplaySet = 0x80;

/// Where a unit of DVB subtitles ends: PES data ends with its end marker, a display set without the
/// identifier bytes with its end segment. Bytes that are no segment end it at once, for the decoder to
/// refuse. None while the end is still to come.
std::optional<size_t> dvb_unit_end(std::span<const uint8_t> bytes) {
    const size_t start = dvb_payload_start(bytes);
    for (size_t at = start; at < bytes.size();) {
        if (bytes[at] == kDvbEndMarker) return at + 1;
        if (bytes[at] != kDvbSyncByte) return bytes.size();
        // A header that is cut off is waited for, as is a segment body below; the next call walks
        // again from the first segment.
        if (at + kDvbSegmentHeader > bytes.size()) return std::nullopt;
        // The length is big-endian: 0x01 0x04 is 260, so a segment at offset 2 ends at 2 + 6 + 260
        // = 268.
        const size_t end = at + kDvbSegmentHeader + size_t(bytes[at + 4] << 8 | bytes[at + 5]);
        if (end > bytes.size()) return std::nullopt;
        if (bytes[at + 1] == kDvbEndOfDisplaySet && start == 0) return end;
        at = end;
    }
    return std::nullopt;
}

// Frees what the subtitle points to but not the struct itself, which is a local variable of
// decode.
struct SubtitleFree {
    void operator()(AVSubtitle* subtitle) const { avsubtitle_free(subtitle); }
};

// Needs a positive width and height and both data planes, which phases_of checks first. Rows are
// copied one at a time because linesize may exceed the width, while the result is packed without
// gaps.
subpic::Bitmap bitmap_of(const AVSubtitleRect& rect) {
    subpic::Bitmap bitmap;
    bitmap.x = rect.x;
    bitmap.y = rect.y;
    bitmap.width = static_cast<uint32_t>(rect.w);
    bitmap.height = static_cast<uint32_t>(rect.h);
    bitmap.pixels.resize(size_t{bitmap.width} * bitmap.height);
    for (uint32_t row = 0; row < bitmap.height; ++row) {
        std::memcpy(bitmap.pixels.data() + size_t{row} * bitmap.width,
                    rect.data[0] + static_cast<ptrdiff_t>(row) * rect.linesize[0], bitmap.width);
    }
    // A PAL8 palette has 256 entries and the index below is stored in eight bits, so the count is
    // held to that range.
    const int colours = std::clamp(rect.nb_colors, 0, 256);
    for (int i = 0; i < colours; ++i) {
        uint32_t argb;  // AV_PIX_FMT_PAL8: native 32-bit words
        std::memcpy(&argb, rect.data[1] + size_t(i) * 4, sizeof argb);
        // An entry of 0xFF102030 is passed as 0x10, 0x20, 0x30 and the alpha 0xFF.
        subpicture_colour colour = subpic::colour_from_rgb(uint8_t(argb >> 16), uint8_t(argb >> 8),
                                                           uint8_t(argb), uint8_t(argb >> 24));
        colour.index = static_cast<uint8_t>(i);
        bitmap.colours.push_back(colour);
    }
    return bitmap;
}

void add_line(std::string& text, const std::string& line) {
    if (line.empty()) return;
    if (!text.empty()) text += '\n';
    text += line;
}

class BackendDecoder final : public subpic::UnitDecoder {
public:
    BackendDecoder(const BackendKind& kind, ffmpeg::CodecContextPtr context)
        : kind_(kind), context_(std::move(context)), packet_(ffmpeg::make_packet()) {}

    Taken take(std::span<const uint8_t> bytes) override {
        // The buffer grows only here and never past the limit, so the subtraction cannot wrap.
        size_t count = std::min(bytes.size(), kMostUnitBytes - unit_.size());
        unit_.insert(unit_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
        if (kind_.framing == Framing::each_copy || unit_.size() >= kMostUnitBytes) return {count, true};
        // What lies beyond the end belongs to the next unit. The end lies in the new bytes, since the unit
        // had none before.
        const std::optional<size_t> end = dvb_unit_end(unit_);
        if (!end) return {count, false};
        // With 10 bytes held, 20 offered and the end at 24, the buffer has 30: 6 are surplus, and
        // 14 are reported as taken.
        count -= unit_.size() - *end;
        unit_.resize(*end);
        return {count, true};
    }

    bool holds_bytes() const override { return !unit_.empty(); }

    Decoded decode(int64_t time, int64_t end) override {
        std::vector<uint8_t> unit = std::move(unit_);
        // A moved-from vector is valid but not guaranteed to be empty, and holds_bytes relies on
        // it being so.
        unit_.clear();
        const size_t start = kind_.framing == Framing::dvb_segments ? dvb_payload_start(unit) : 0;
        av_packet_unref(packet_.get());
        // av_new_packet adds the zeroed padding that libavcodec may read past the data, which the
        // vector does not have.
        if (av_new_packet(packet_.get(), static_cast<int>(unit.size() - start)) < 0) {
            return {.outcome = Decoded::damaged};
        }
        std::copy(unit.begin() + static_cast<ptrdiff_t>(start), unit.end(), packet_->data);
        packet_->pts = time;
        packet_->duration = end > time ? end - time : 0;

        AVSubtitle subtitle{};
        int got = 0;
        const int result = avcodec_decode_subtitle2(context_.get(), &subtitle, &got, packet_.get());
        // Owned before the result is looked at, so that every return below frees the rectangles;
        // phases_of has copied what it needs by then.
        const std::unique_ptr<AVSubtitle, SubtitleFree> owned(&subtitle);
        if (result < 0) return {.outcome = Decoded::damaged};
        // `shows` without phases ends the earlier text; for the other kinds, no output leaves what
        // is shown standing.
        if (!got) return {.outcome = kind_.text ? Decoded::shows : Decoded::unchanged};
        return {.outcome = Decoded::shows, .phases = phases_of(subtitle, time, end)};
    }

    void forget() override {
        unit_.clear();
        avcodec_flush_buffers(context_.get());
    }

private:
    static subpic::Phases phases_of(const AVSubtitle& subtitle, int64_t time, int64_t end) {
        auto shown = std::make_shared<subpic::Shown>();
        // Display times are milliseconds from the packet's time: a start of 500 and an end of 2500
        // show the unit for two seconds, beginning half a second after `time`.
        shown->start_time = time + int64_t{subtitle.start_display_time} * kTicksPerMillisecond;
        // HDMV graphics last until a later display set, which FFmpeg says with the largest end.
        if (subtitle.end_display_time > subtitle.start_display_time &&
            subtitle.end_display_time != UINT32_MAX) {
            shown->end_time = time + int64_t{subtitle.end_display_time} * kTicksPerMillisecond;
        } else if (end > time) {
            // The container's end counts only when the codec gives none; without either, end_time
            // keeps its default.
            shown->end_time = end;
        }
        for (unsigned i = 0; i < subtitle.num_rects; ++i) {
            const AVSubtitleRect& rect = *subtitle.rects[i];
            if (rect.type == SUBTITLE_BITMAP && rect.w > 0 && rect.h > 0 && rect.data[0] && rect.data[1]) {
                shown->bitmaps.push_back(bitmap_of(rect));
            } else if (rect.type == SUBTITLE_ASS && rect.ass) {
                add_line(shown->text, text_of_ass_event(rect.ass));
            } else if (rect.type == SUBTITLE_TEXT && rect.text) {
                add_line(shown->text, rect.text);
            }
        }
        // The caller still reports `shows`, so a unit with nothing usable in it clears what was
        // there before.
        if (shown->bitmaps.empty() && shown->text.empty()) return {};
        return subpic::phases_of(std::move(shown));
    }

    BackendKind kind_;
    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    std::vector<uint8_t> unit_;
};

}  // namespace

std::unique_ptr<subpic::UnitDecoder> make_backend_decoder(const BackendKind& kind,
                                                          std::span<const uint8_t> extra_data) {
    ffmpeg::silence_backend();
    const AVCodec* codec = avcodec_find_decoder(kind.codec);
    if (!codec) return nullptr;
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    context->pkt_timebase = {1, static_cast<int>(kTicksPerSecond)};
    if (!extra_data.empty()) {
        // The codec context frees this with av_free, so it has to come from FFmpeg's allocator,
        // with zeroed padding behind the data.
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(extra_data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) return nullptr;
        std::memcpy(context->extradata, extra_data.data(), extra_data.size());
        context->extradata_size = static_cast<int>(extra_data.size());
    }
    AVDictionary* options = nullptr;
    if (kind.codec == AV_CODEC_ID_DVB_TELETEXT) {
        // The subtitle pages, as text.
        av_dict_set(&options, "txt_format", "text", 0);
        av_dict_set(&options, "txt_page", "subtitle", 0);
    }
    const int opened = avcodec_open2(context.get(), codec, &options);  // leaves the options it did not take
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    return std::make_unique<BackendDecoder>(kind, std::move(context));
}

}  // namespace trovix::subtitle
