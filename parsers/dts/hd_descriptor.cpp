/*
 * Looks for the first access unit that parses and takes it as proof of the stream, except that in
 * strict mode a unit of a core alone must be confirmed by the units behind it. A core sync is
 * short enough to turn up by chance, while further units at exactly the expected places are much
 * less likely to.
 */
#include "parsers/dts/hd_descriptor.h"

namespace trovix::SPL_DTS {
namespace {
constexpr int kCoreUnitConfirmations = 4;
}  // namespace

bool DTSHDStreamDescriptor::Detect(ByteSpan data, bool strict) {
    start = SPL::resume_point(data);
    DTSHDParser scanner;
    scanner.SetData(data);
    for (ByteSpan sync = scanner.FindSync(); !sync.empty(); sync = scanner.FindSync()) {
        start = sync.data();
        DTSHDFrame unit;
        if (!ParseAtSync(unit, scanner)) {
            // A unit cut off by the end of the data ends the search, while one that is refused
            // only moves it on to the next sync.
            if (unit.NeedMoreData()) return false;
            continue;
        }
        header = unit;
        const bool core_alone = header.core.IsValid() && !header.GetFirstValidSubStream().IsValid();
        if (strict && core_alone && !ConfirmCoreUnits(scanner, sync.data())) return false;
        SetBuffer(sync, header.GetAccessUnitSize());
        return SetDetected();
    }
    return false;
}

/// Each further unit must begin where the one before it ends, and parse.
bool DTSHDStreamDescriptor::ConfirmCoreUnits(DTSHDParser& scanner, const uint8_t* previous) {
    for (int unit = 0; unit < kCoreUnitConfirmations; ++unit) {
        // `header` holds the unit parsed last, so each round steps by that unit's own size and
        // units of varying size can still be confirmed.
        const uint32_t size = header.GetAccessUnitSize();
        scanner.Skip(size);
        const ByteSpan sync = scanner.FindSync();
        if (sync.empty() || sync.data() != previous + size || !ParseAtSync(header, scanner)) return false;
        previous = sync.data();
    }
    return true;
}

}  // namespace trovix::SPL_DTS
