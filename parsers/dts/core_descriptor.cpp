/*
 * Walks from frame to frame by skipping each frame's length, and reports a DTS core stream once
 * enough of them agree in rate and size.
 */
#include "parsers/dts/core_descriptor.h"

namespace trovix::SPL_DTS {
namespace {
constexpr int kConfirmations = 6;
}  // namespace

bool DTSStreamDescriptor::Detect(ByteSpan data, bool strict) {
    start = SPL::resume_point(data);
    DTSParser scanner;
    scanner.SetData(data);
    if (!FindFirstFrame(scanner)) return false;

    const uint8_t* previous = scanner.GetUnconsumed().data();
    scanner.Skip(header.GetFrameLength());
    for (int equal = 0;;) {
        const ByteSpan sync = scanner.FindSync();
        if (sync.empty()) return false;
        start = sync.data();
        if (strict && sync.data() - previous != header.GetFrameLength()) return false;

        DTSHdr frame;
        if (!ParseAtSync(frame, scanner)) return false;
        if (!frame.IsDifferent(header)) {
            // With less than two frame lengths left, a single agreeing frame is enough, since a
            // short buffer could not hold six.
            if (++equal >= kConfirmations || scanner.GetRemaining() < 2 * frame.GetFrameLength()) {
                header = frame;
                SetBuffer(sync, frame.GetFrameLength());
                return SetDetected();
            }
        } else if (strict) {
            return false;
        }
        // Each frame is compared with the one just before it. Without `strict`, a differing frame
        // becomes the new reference and the count so far is kept.
        header = frame;
        previous = sync.data();
        scanner.Skip(frame.GetFrameLength());
    }
}

}  // namespace trovix::SPL_DTS
