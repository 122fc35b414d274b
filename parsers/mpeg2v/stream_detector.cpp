#include "parsers/mpeg2v/stream_detector.h"

namespace trovix::SPL_VES {

bool VESStreamDetector::Detect(ByteSpan data, SPL::Strictness strictness) try {
    sequence_header.Reset();
    sequence_extension.Reset();
    display_extension.Reset();
    picture_header.Reset();
    picture_coding_extension.Reset();
    VESParser scanner;
    scanner.SetData(data);

    for (ByteSpan unit = scanner.FindSync(); !unit.empty(); unit = scanner.FindSync()) {
        if (!sequence_header.Parse(unit)) continue;
        if (!picture_header.Parse(PassSequenceHeaders(scanner, unit, strictness))) continue;
        if (picture_header.picture_coding_type > kPredictiveCoded) continue;

        // The extension is optional: the search may use up the data without finding it, and the
        // stream still counts as detected.
        do {
            unit = scanner.FindSync();
        } while (!unit.empty() && !picture_coding_extension.Parse(unit));
        return SetDetected();
    }
    return false;
} catch (const std::exception&) {
    return false;
}

ByteSpan VESStreamDetector::PassSequenceHeaders(VESParser& scanner, ByteSpan sequence,
                                                SPL::Strictness strictness) {
    ByteSpan unit = scanner.FindSync();
    if (sequence_extension.Parse(unit)) unit = scanner.FindSync();

    bool ends_configuration = true;
    for (; !unit.empty(); unit = scanner.FindSync()) {
        // The first round saves the sequence header with its extension, and the round after a
        // display extension saves again to include that. Both spans run to the end of the data, so
        // sizes of 500 and 360 give 140 bytes.
        if (ends_configuration) SetBuffer(sequence, sequence.size() - unit.size());
        ends_configuration =
            !display_extension.IsValid() && display_extension.Parse(unit, SPL::Strictness::kStrict);
        // Temporaries parse the repeated headers, so the fields already kept are not overwritten.
        const bool passed = ends_configuration || VESSeqHdr().Parse(unit) || VESSeqExt().Parse(unit) ||
                            VESGop().Parse(unit, strictness) || VESHdrUserData().Parse(unit);
        if (!passed) break;
    }
    return unit;
}

}  // namespace trovix::SPL_VES
