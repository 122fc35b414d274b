// The codings that the module tells apart, and what each is called in the records of the two families.
#pragma once

#include <trovix/module/mp2_demux.h>

namespace trovix::mp2 {

enum class Codec {
    unknown,
    mpeg1_video,
    mpeg2_video,
    mpeg4_video,
    avc,
    mvc_view,
    hevc,
    vc1,
    dv,  ///< Raw DV: frames of a fixed size one after the other, without a multiplex.
    mpeg_audio,
    aac_adts,
    aac_latm,
    ac3,
    eac3,
    dts,
    sdds,
    dvd_lpcm,
    hdmv_lpcm,
    aes3,
    subpicture,
    teletext,
    dvb_subtitle,
    hdmv_subtitle,
    dvd_pci,
    dvd_dsi,
    data,
};

struct CodecNames {
    Codec codec;
    mpeg_stream_kind kind;
    iso_stream_type iso_type;
    stream_type type;
};

const CodecNames& names_of(Codec codec);

constexpr bool is_video(Codec codec) { return codec >= Codec::mpeg1_video && codec <= Codec::dv; }
/// Audio whose frames begin with a sync word.
constexpr bool is_framed_audio(Codec codec) { return codec >= Codec::mpeg_audio && codec <= Codec::dts; }
constexpr bool is_pcm(Codec codec) { return codec >= Codec::dvd_lpcm && codec <= Codec::aes3; }
constexpr bool is_navigation(Codec codec) { return codec == Codec::dvd_pci || codec == Codec::dvd_dsi; }

}  // namespace trovix::mp2
