/*
 * Reads which complexity statistics a layer announces, and skips the statistics themselves in a
 * VOP. The flags filled by the first function are the input of the second, which adds them up to a
 * length and keeps no values.
 */
#include "parsers/mpeg4v/complexity_estimation.h"

namespace trovix::SPL_MPEG4 {
namespace {

/// A bit that disables the group, and unless it is set, the group's flags.
template <class... Flags>
void read_group(SPL::BitstreamReader& reader, Flags&... flags) {
    // The fold reads from left to right, so the arguments must stand in bitstream order. A
    // disabled group keeps its flags false.
    if (!reader.ReadFlag()) ((flags = reader.ReadFlag()), ...);
}

}  // namespace

ComplexityEstimation read_complexity_estimation_definition(SPL::BitstreamReader& reader) {
    ComplexityEstimation sent{};
    sent.estimation_method = reader.ReadBits(2);
    // Methods 2 and 3 return with all flags clear, so skipping later passes no bits.
    if (sent.estimation_method > 1) return sent;
    read_group(reader, sent.opaque, sent.transparent, sent.intra_cae, sent.inter_cae, sent.no_update,
               sent.upsampling);
    read_group(reader, sent.intra_blocks, sent.inter_blocks, sent.inter4v_blocks, sent.not_coded_blocks);
    reader.SkipBits(1);  // marker_bit
    read_group(reader, sent.dct_coefs, sent.dct_lines, sent.vlc_symbols, sent.vlc_bits);
    read_group(reader, sent.apm, sent.npm, sent.interpolate_mc_q, sent.forw_back_mc_q, sent.halfpel2,
               sent.halfpel4);
    reader.SkipBits(1);  // marker_bit
    if (sent.estimation_method == 1) read_group(reader, sent.sadct, sent.quarterpel);
    return sent;
}

void skip_complexity_estimation(SPL::BitstreamReader& reader, const ComplexityEstimation& sent,
                                Prediction prediction) {
    const bool is_sprite = prediction == Prediction::kStaticSprite;
    // Each flag counts as one byte, except `vlc_bits`, which stands for 4 bits: with intra_blocks,
    // dct_coefs and vlc_bits set, 2 * 8 + 4 = 20 bits are skipped.
    uint32_t bytes =
        sent.intra_blocks + sent.not_coded_blocks + sent.dct_coefs + sent.dct_lines + sent.vlc_symbols;
    if (!is_sprite) {
        bytes += sent.opaque + sent.transparent + sent.intra_cae + sent.inter_cae + sent.no_update +
                 sent.upsampling + sent.sadct;
    }
    // Statistics of motion and inter blocks apply only to a VOP that is predicted from something.
    if (prediction != Prediction::kNone) {
        bytes += sent.inter_blocks + sent.inter4v_blocks + sent.apm + sent.npm + sent.forw_back_mc_q +
                 sent.halfpel2 + sent.halfpel4;
        bytes += sent.quarterpel && !is_sprite;
        bytes += sent.interpolate_mc_q && prediction != Prediction::kForward;
    }
    reader.SkipBits(bytes * 8 + (sent.vlc_bits ? 4 : 0));
}

}  // namespace trovix::SPL_MPEG4
