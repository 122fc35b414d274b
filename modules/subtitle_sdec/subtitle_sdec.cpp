// The entry points of subtitle_sdec, the container family's subtitle decoder. trovix/module/
// subpicture_decoder.h says what its decoders do.
#include <trovix/module/subpicture_decoder.h>
#include <trovix/stream_types.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "modules/common/module_version.h"
#include "modules/subpicture_core/dvd_unit_decoder.h"
#include "modules/subpicture_core/subpicture_session.h"
#include "modules/subtitle_sdec/backend_subtitles.h"
#include "platform/host/status.h"

using namespace trovix;
using namespace trovix::subtitle;

namespace {

struct StreamKind {
    uint32_t stream_type;
    BackendKind backend;
};

// SubRip and the other UTF-8 text of Matroska; WebVTT is told apart by its extra data. Text and teletext
// pages that come out empty end what was shown; DVB and HDMV display sets end it themselves.
constexpr StreamKind kBackendKinds[] = {
    {STREAM_TELETEXT, {AV_CODEC_ID_DVB_TELETEXT, Framing::each_copy, false}},
    {STREAM_TEXT_UTF8, {AV_CODEC_ID_SUBRIP, Framing::each_copy, true}},
    {STREAM_TEXT_SSA, {AV_CODEC_ID_ASS, Framing::each_copy, true}},  // one decoder reads both
    {STREAM_TEXT_ASS, {AV_CODEC_ID_ASS, Framing::each_copy, true}},
    {STREAM_DVB_SUBTITLE, {AV_CODEC_ID_DVB_SUBTITLE, Framing::dvb_segments, false}},
    {STREAM_HDMV_SUBTITLE, {AV_CODEC_ID_HDMV_PGS_SUBTITLE, Framing::each_copy, false}},
    {STREAM_TIMED_TEXT, {AV_CODEC_ID_MOV_TEXT, Framing::each_copy, true}},
};

std::span<const uint8_t> extra_data_of(const stream_format& format) {
    if (!format.extra_data || format.extra_data_size == 0) return {};
    return {format.extra_data, format.extra_data_size};
}

/// The palette of the stream's details, else of an "idx" text in its extra data, else the default one.
subpic::Palette dvd_palette_of(const stream_format& format) {
    if (const auto* details = static_cast<const subtitle_details*>(format.details);
        details && details->has_palette) {
        subpicture_palette palette;
        static_assert(sizeof palette == sizeof details->palette);
        std::memcpy(&palette, details->palette, sizeof palette);
        return subpic::Palette(palette);
    }
    const std::span<const uint8_t> extra = extra_data_of(format);
    const std::string_view text(reinterpret_cast<const char*>(extra.data()), extra.size());
    return subpic::Palette::from_idx_text(text).value_or(subpic::Palette());
}

bool is_webvtt(std::span<const uint8_t> extra) {
    constexpr std::string_view kSignature = "WEBVTT";
    return extra.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), extra.begin());
}

bufstream* open_stream(const stream_format& format) {
    const subpic::SessionSettings settings{.answers_render_time = true};
    if (format.stream_type == STREAM_DVD_SUBPICTURE) {
        subpic::SessionSettings dvd = settings;
        dvd.palette = dvd_palette_of(format);
        return subpic::create_subpicture_stream(std::make_unique<subpic::DvdUnitDecoder>(), dvd);
    }
    const auto* kind = std::ranges::find(kBackendKinds, format.stream_type, &StreamKind::stream_type);
    if (kind == std::end(kBackendKinds)) return nullptr;
    BackendKind backend = kind->backend;
    const std::span<const uint8_t> extra = extra_data_of(format);
    if (backend.codec == AV_CODEC_ID_SUBRIP && is_webvtt(extra)) backend.codec = AV_CODEC_ID_WEBVTT;
    std::unique_ptr<subpic::UnitDecoder> decoder = make_backend_decoder(backend, extra);
    return decoder ? subpic::create_subpicture_stream(std::move(decoder), settings) : nullptr;
}

}  // namespace

TROVIX_EXPORT trovix_function Subtitle_GetAPIExt(int32_t selector) { return module_api_ext<10, 0>(selector); }

TROVIX_EXPORT bufstream* open_Subtitle_stream_ex(const callback_record*, uintptr_t, const void* settings) {
    if (!settings) return nullptr;
    return without_exceptions<bufstream*>(nullptr, [&] {
        stream_format format;
        std::memcpy(&format, settings, sizeof format);
        return open_stream(format);
    });
}
