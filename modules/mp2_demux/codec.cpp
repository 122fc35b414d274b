/*
 * Translates a Codec into the stream kind, ISO stream type and stream type that the module's
 * records use. The table has one row per enumerator, in the enum's order, so a lookup is a plain
 * array index and the compile-time checks guard that layout.
 */
#include "modules/mp2_demux/codec.h"

#include <algorithm>
#include <iterator>

namespace trovix::mp2 {
namespace {

// Several codings share a kind or an ISO type, ISO_STREAM_PRIVATE_PES above all, so the table
// serves to go from a codec to its names and not back. A new enumerator needs its row at the same
// place here.
constexpr CodecNames kNames[] = {
    {Codec::unknown, MPEG_KIND_PRIVATE, ISO_STREAM_PRIVATE_PES, STREAM_PRIVATE},
    {Codec::mpeg1_video, MPEG_KIND_VIDEO, ISO_STREAM_MPEG1_VIDEO, STREAM_MPEG1_VIDEO},
    {Codec::mpeg2_video, MPEG_KIND_VIDEO, ISO_STREAM_MPEG2_VIDEO, STREAM_MPEG2_VIDEO},
    {Codec::mpeg4_video, MPEG_KIND_VIDEO, ISO_STREAM_MPEG4_VIDEO, STREAM_MPEG4_VIDEO},
    {Codec::avc, MPEG_KIND_VIDEO, ISO_STREAM_AVC, STREAM_AVC},
    {Codec::mvc_view, MPEG_KIND_VIDEO, ISO_STREAM_MVC_VIEW, STREAM_MVC_VIEW},
    {Codec::hevc, MPEG_KIND_HEVC, ISO_STREAM_HEVC, STREAM_HEVC},
    {Codec::vc1, MPEG_KIND_VIDEO, ISO_STREAM_VC1, STREAM_VC1},
    {Codec::dv, MPEG_KIND_PRIVATE, ISO_STREAM_PRIVATE_PES, STREAM_DV},
    {Codec::mpeg_audio, MPEG_KIND_MPEG_AUDIO, ISO_STREAM_MPEG1_AUDIO, STREAM_MPEG1_AUDIO},
    {Codec::aac_adts, MPEG_KIND_MPEG_AUDIO, ISO_STREAM_AAC_ADTS, STREAM_AAC_ADTS},
    {Codec::aac_latm, MPEG_KIND_MPEG_AUDIO, ISO_STREAM_AAC_LATM, STREAM_AAC_LATM},
    {Codec::ac3, MPEG_KIND_AC3, ISO_STREAM_PRIVATE_PES, STREAM_AC3},
    {Codec::eac3, MPEG_KIND_EAC3, ISO_STREAM_PRIVATE_PES, STREAM_EAC3},
    {Codec::dts, MPEG_KIND_DTS, ISO_STREAM_PRIVATE_PES, STREAM_DTS},
    {Codec::sdds, MPEG_KIND_SDDS, ISO_STREAM_PRIVATE_PES, STREAM_SDDS},
    {Codec::dvd_lpcm, MPEG_KIND_DVD_LPCM, ISO_STREAM_PRIVATE_PES, STREAM_DVD_LPCM},
    {Codec::hdmv_lpcm, MPEG_KIND_HDMV_LPCM, ISO_STREAM_PRIVATE_PES, STREAM_HDMV_LPCM},
    {Codec::aes3, MPEG_KIND_AES3, ISO_STREAM_PRIVATE_PES, STREAM_AES3_302M},
    {Codec::subpicture, MPEG_KIND_SUBPICTURE, ISO_STREAM_PRIVATE_PES, STREAM_DVD_SUBPICTURE},
    {Codec::teletext, MPEG_KIND_SUBTITLE, ISO_STREAM_PRIVATE_PES, STREAM_TELETEXT},
    {Codec::dvb_subtitle, MPEG_KIND_SUBTITLE, ISO_STREAM_PRIVATE_PES, STREAM_DVB_SUBTITLE},
    {Codec::hdmv_subtitle, MPEG_KIND_SUBTITLE, ISO_STREAM_PRIVATE_PES, STREAM_HDMV_SUBTITLE},
    {Codec::dvd_pci, MPEG_KIND_DVD_PCI, ISO_STREAM_PRIVATE_PES, STREAM_PRIVATE},
    {Codec::dvd_dsi, MPEG_KIND_DVD_DSI, ISO_STREAM_PRIVATE_PES, STREAM_PRIVATE},
    {Codec::data, MPEG_KIND_PRIVATE, ISO_STREAM_PRIVATE_PES, STREAM_PRIVATE},
};

// Relies on data being the last enumerator: its value is 25, so 26 rows are required. One added
// after it would escape this check.
static_assert(std::size(kNames) == static_cast<size_t>(Codec::data) + 1);
// A row out of the enum's order would make names_of return another codec's names, so the build
// stops instead.
static_assert(std::ranges::is_sorted(kNames, {}, &CodecNames::codec));

}  // namespace

// No range check: the value must be one of the enumerators. Codec::avc, for example, is 4 and
// picks the fifth row. The reference is to static data and can be kept.
const CodecNames& names_of(Codec codec) { return kNames[static_cast<size_t>(codec)]; }

}  // namespace trovix::mp2
