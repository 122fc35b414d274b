// AAC frames and configurations assembled element by element, for the syntax that FFmpeg's encoder does not
// produce: SBR, parametric stereo, program configurations, CRCs, odd headers.
#pragma once

#include <gtest/gtest.h>

#include "parsers/aac/raw_data_block.h"
#include "parsers/aac/sbr_extension.h"
#include "parsers/base/bitstream_reader.h"
#include "tests/support/bit_writer.h"
#include "tests/support/media.h"

namespace trovix::test {

/// ADTS header fields; the frame length is the frame's own unless set.
struct AdtsFields {
    unsigned id = 0;
    unsigned layer = 0;
    unsigned protection_absent = 1;
    unsigned profile = 1;
    unsigned sampling_index = 3;
    unsigned channel_configuration = 2;
    int frame_length = -1;
    unsigned buffer_fullness = 0x7FF;
    unsigned raw_blocks = 0;
};

/// An ADTS frame around the bytes of its raw data blocks.
inline Bytes adts_frame(const Bytes& raw, const AdtsFields& f = {}) {
    const size_t header = f.protection_absent ? 7 : 7 + 2 * (f.raw_blocks + 1);
    const size_t length = f.frame_length >= 0 ? static_cast<size_t>(f.frame_length) : header + raw.size();
    BitWriter w;
    w.bits(12, 0xFFF).bits(1, f.id).bits(2, f.layer).bits(1, f.protection_absent).bits(2, f.profile);
    w.bits(4, f.sampling_index).bits(1, 0).bits(3, f.channel_configuration).bits(4, 0);
    w.bits(13, length).bits(11, f.buffer_fullness).bits(2, f.raw_blocks);
    if (!f.protection_absent) w.bits(16 * (f.raw_blocks + 1), 0x1234);
    return w.append(raw).bytes();
}

enum ElementId : unsigned { kSce = 0, kCpe = 1, kCce = 2, kLfe = 3, kDse = 4, kPce = 5, kFil = 6, kEnd = 7 };

/// individual_channel_stream() of a silent channel: a long window without bands.
inline void silent_channel(BitWriter& w, bool common_window = false) {
    w.bits(8, 100);                                                                   // global_gain
    if (!common_window) w.flag(false).bits(2, 0).flag(false).bits(6, 0).flag(false);  // ics_info
    w.flag(false).flag(false).flag(false);  // pulse_data_present, tns_data_present, gain_control_data_present
}

/// A single channel, LFE or channel pair element of silence.
inline void silent_element(BitWriter& w, ElementId id) {
    w.bits(3, id).bits(4, 0);
    if (id == kCpe) w.flag(false);  // common_window
    silent_channel(w);
    if (id == kCpe) silent_channel(w);
}

/// A fill element whose extension payload is `extension_type` and the bits of `payload`, padded to bytes.
inline void fill_element(BitWriter& w, unsigned extension_type, const BitWriter& payload) {
    const size_t count = (4 + payload.bit_count() + 7) / 8;
    w.bits(3, kFil);
    if (count < 15) {
        w.bits(4, count);
    } else {
        w.bits(4, 15).bits(8, count - 14);
    }
    w.bits(4, extension_type);
    const Bytes bytes = payload.bytes();
    for (size_t bit = 0; bit < payload.bit_count(); ++bit) w.flag(bytes[bit / 8] >> (7 - bit % 8) & 1);
    w.bits(count * 8 - 4 - payload.bit_count(), 0);
}

/// sbr_header(), by default one that gives N_high 6, N_low 3 and NQ 2 at 48 kHz.
struct SbrHeaderFields {
    unsigned amp_res = 1;
    unsigned start_freq = 5;
    unsigned stop_freq = 14;
    unsigned xover_band = 0;
    bool extra_1 = true;
    unsigned freq_scale = 0;
    unsigned alter_scale = 1;
    unsigned noise_bands = 2;
};

inline void sbr_header(BitWriter& w, const SbrHeaderFields& h = {}) {
    w.bits(1, h.amp_res).bits(4, h.start_freq).bits(4, h.stop_freq).bits(3, h.xover_band).bits(2, 0);
    w.flag(h.extra_1).flag(false);
    if (h.extra_1) w.bits(2, h.freq_scale).bits(1, h.alter_scale).bits(2, h.noise_bands);
}

/// What a channel's SBR data is made of, for the bands of the default header.
struct SbrChannel {
    unsigned high_bands = 6;
    unsigned low_bands = 3;
    unsigned noise_bands = 2;
};

/// An sbr_grid() and the data after it, for one channel or for a coupled pair: FIXFIX with one envelope
/// (so 1.5 dB steps) at the resolution given, deltas of 0 in frequency, or FIXVAR with two envelopes in time.
struct SbrGrid {
    bool two_envelopes_in_time = false;
    unsigned freq_res = 1;
};

inline void sbr_grid(BitWriter& w, const SbrGrid& g) {
    if (g.two_envelopes_in_time) {
        w.bits(2, 1).bits(2, 0).bits(2, 1).bits(2,
                                                2);  // FIXVAR, bs_var_bord_1, bs_num_rel_1 1, bs_rel_bord_1
        w.bits(2, 0).flag(g.freq_res).flag(g.freq_res);  // bs_pointer of 2 bits, bs_freq_res per envelope
    } else {
        w.bits(2, 0).bits(2, 0).flag(g.freq_res);  // FIXFIX, one envelope
    }
}

inline void sbr_dtdf(BitWriter& w, const SbrGrid& g) {
    const int envelopes = g.two_envelopes_in_time ? 2 : 1;
    for (int i = 0; i < 2 * envelopes; ++i) w.flag(g.two_envelopes_in_time);  // bs_df_env, then bs_df_noise
}

/// Envelope deltas of 0. In time the envelopes have 3.0 dB steps, and t_huffman_env_3_0dB and
/// t_huffman_env_bal_3_0dB code 0 as "0"; a lone FIXFIX envelope has 1.5 dB steps, and in frequency
/// f_huffman_env_1_5dB codes 0 as "00", f_huffman_env_bal_1_5dB as "0".
inline void sbr_envelope(BitWriter& w, const SbrGrid& g, const SbrChannel& c, bool balance) {
    const unsigned bands = g.freq_res ? c.high_bands : c.low_bands;
    if (g.two_envelopes_in_time) {
        for (unsigned i = 0; i < 2 * bands; ++i) w.bits(1, 0);
        return;
    }
    w.bits(balance ? 6 : 7, 20);
    for (unsigned i = 1; i < bands; ++i) w.bits(balance ? 1 : 2, 0);
}

/// Noise floor deltas of 0, which every noise codebook codes as "0".
inline void sbr_noise(BitWriter& w, const SbrGrid& g, const SbrChannel& c) {
    if (g.two_envelopes_in_time) {
        for (unsigned i = 0; i < 2 * c.noise_bands; ++i) w.bits(1, 0);
        return;
    }
    w.bits(5, 10);
    for (unsigned i = 1; i < c.noise_bands; ++i) w.bits(1, 0);
}

/// bs_extended_data with a first extension of the given id, or none.
inline void sbr_extended_data(BitWriter& w, int extension_id) {
    if (extension_id < 0) {
        w.flag(false);
        return;
    }
    // ps_data() with a header and no envelopes: enable_ps_header, no IID, ICC or extension, FIXFIX, 0.
    w.flag(true).bits(4, 2).bits(2, extension_id).flag(true).flag(false).flag(false).flag(false).bits(3, 0);
    w.bits(16 - 2 - 7, 0);
}

/// The payload of an SBR fill element after its extension type, for a single channel element.
inline BitWriter sbr_single_channel(const SbrHeaderFields* header = nullptr, int extension_id = -1,
                                    const SbrGrid& grid = {}, const SbrChannel& channel = {}) {
    BitWriter w;
    w.flag(header != nullptr);
    if (header) sbr_header(w, *header);
    w.flag(false);  // bs_data_extra
    sbr_grid(w, grid);
    sbr_dtdf(w, grid);
    w.bits(2 * channel.noise_bands, 0);  // bs_invf_mode
    sbr_envelope(w, grid, channel, false);
    sbr_noise(w, grid, channel);
    w.flag(false);  // bs_add_harmonic_flag
    sbr_extended_data(w, extension_id);
    return w;
}

/// The same for a channel pair element, coupled or not.
inline BitWriter sbr_channel_pair(const SbrHeaderFields* header, bool coupled, int extension_id = -1,
                                  const SbrGrid& grid = {}, const SbrChannel& channel = {}) {
    BitWriter w;
    w.flag(header != nullptr);
    if (header) sbr_header(w, *header);
    w.flag(false).flag(coupled);  // bs_data_extra, bs_coupling
    sbr_grid(w, grid);
    if (!coupled) sbr_grid(w, grid);
    sbr_dtdf(w, grid);
    sbr_dtdf(w, grid);
    w.bits(2 * channel.noise_bands * (coupled ? 1 : 2), 0);  // bs_invf_mode
    if (coupled) {
        sbr_envelope(w, grid, channel, false);
        sbr_noise(w, grid, channel);
        sbr_envelope(w, grid, channel, true);
        sbr_noise(w, grid, channel);
    } else {
        sbr_envelope(w, grid, channel, false);
        sbr_envelope(w, grid, channel, false);
        sbr_noise(w, grid, channel);
        sbr_noise(w, grid, channel);
    }
    w.flag(false).flag(false);  // bs_add_harmonic_flag
    sbr_extended_data(w, extension_id);
    return w;
}

/// A raw data block that ends with END, as bytes.
inline Bytes raw_block(BitWriter w) { return w.bits(3, kEnd).bytes(); }

/// A raw data block of one silent channel element and a fill element behind it with the payload.
inline Bytes with_sbr(ElementId id, const BitWriter& payload,
                      unsigned extension_type = SPL_AAC::EXT_SBR_DATA) {
    BitWriter w;
    silent_element(w, id);
    fill_element(w, extension_type, payload);
    return raw_block(w);
}

/// An ADTS stream of one raw data block a frame, without CRCs, with an SBR fill element put before each
/// block's END: the AAC core of an HE-AAC stream. The payload follows the block's last channel element, a
/// single channel (mono core) or a channel pair.
inline Bytes with_sbr_added(const Bytes& stream, const BitWriter& payload) {
    Bytes out;
    for (size_t at = 0; at + 7 <= stream.size();) {
        const uint8_t* h = stream.data() + at;
        const size_t length = (h[3] & 3u) << 11 | h[4] << 3 | h[5] >> 5;
        if ((h[0] << 4 | h[1] >> 4) != 0xFFF || length < 7 || at + length > stream.size()) break;
        const unsigned profile = h[2] >> 6;
        const unsigned sampling_index = (h[2] >> 2) & 15;
        const unsigned configuration = (h[2] & 1u) << 2 | h[3] >> 6;
        const ByteSpan block(h + 7, length - 7);
        SPL::BitstreamReader reader(block);
        SPL_AAC::AACRaw walk;
        EXPECT_TRUE(walk.Parse(reader, profile, static_cast<uint8_t>(sampling_index)));
        // The walk ends after the 3 bits of END.
        const size_t end_bit = block.size() * 8 - static_cast<size_t>(reader.GetBitsLeft()) - 3;
        const auto id = static_cast<unsigned>(block[end_bit / 8] << 8 |
                                              (end_bit / 8 + 1 < block.size() ? block[end_bit / 8 + 1] : 0));
        EXPECT_EQ(id >> (13 - end_bit % 8) & 7, SPL_AAC::ID_END) << "frame at " << at;
        BitWriter w;
        for (size_t bit = 0; bit < end_bit; ++bit) w.flag(block[bit / 8] >> (7 - bit % 8) & 1);
        fill_element(w, SPL_AAC::EXT_SBR_DATA, payload);
        const Bytes frame = adts_frame(
            raw_block(w),
            {.profile = profile, .sampling_index = sampling_index, .channel_configuration = configuration});
        out.insert(out.end(), frame.begin(), frame.end());
        at += length;
    }
    return out;
}

}  // namespace trovix::test
