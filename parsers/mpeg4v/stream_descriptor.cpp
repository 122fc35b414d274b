/*
 * Detects MPEG-4 Visual in one forward pass over the data. FindLayer advances the scanner to the
 * first layer that parses; Detect then goes on with the same scanner, parsing planes against that
 * layer until an intra one turns up.
 */
#include "parsers/mpeg4v/stream_descriptor.h"

namespace trovix::SPL_MPEG4 {

bool MPEG4StreamDescriptor::Detect(ByteSpan data) try {
    sequence.Reset();
    vol.Reset();
    first_vop.Reset();
    MPEG4Parser scanner;
    scanner.SetData(data);

    const ByteSpan configuration = FindLayer(scanner);
    ByteSpan unit = scanner.FindSync();
    if (configuration.empty() || unit.empty()) return false;
    // Both spans reach to the end of the data: with 1000 and 940 bytes left, the configuration is
    // the first 60.
    SetBuffer(configuration, configuration.size() - unit.size());

    MPEG4HdrVidObjPlane vop;
    for (; !unit.empty(); unit = scanner.FindSync()) {
        if (!vop.Parse(unit, vol)) continue;
        if (!first_vop.IsValid()) first_vop = vop;
        if (vop.vop_coding_type == kIVop) return SetDetected();
    }
    return false;
} catch (const std::exception&) {
    return false;
}

ByteSpan MPEG4StreamDescriptor::FindLayer(MPEG4Parser& scanner) {
    ByteSpan sequence_start;
    for (ByteSpan unit = scanner.FindSync(); !unit.empty(); unit = scanner.FindSync()) {
        if (!sequence.IsValid() && sequence.Parse(unit)) sequence_start = unit;
        if (vol.Parse(unit)) return sequence_start.empty() ? unit : sequence_start;
    }
    return {};
}

}  // namespace trovix::SPL_MPEG4
