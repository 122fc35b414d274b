#include "parsers/mpa/stream_descriptor.h"

namespace trovix::SPL_AES {
namespace {

constexpr size_t kConfigurationSize = 4;
constexpr int kConfirmations = 6;

/// The header at the sync that `scanner` has just found, from the bytes after its sync window.
bool parse_at_sync(AESHdr& into, const AESParser& scanner) {
    return into.Parse(scanner.GetUnconsumed().first(scanner.GetRemaining()));
}

}  // namespace

bool AESStreamDescriptor::Detect(ByteSpan data, uint32_t mode) {
    firstSync = nullptr;
    header.Reset();
    AESParser scanner;
    scanner.SetData(data);

    AESHdr reference;
    ByteSpan sync;
    do {
        sync = scanner.FindSync();
        if (sync.empty()) return false;
    } while (!parse_at_sync(reference, scanner));
    header = reference;
    firstSync = sync.data();
    if (mode != kAdjacentRun && firstSync != data.data()) return false;

    // A run that reaches the end of the data is enough only where the first frame is at its start.
    const bool run_to_end_counts = mode != kAdjacentRun;
    const uint8_t* previous = firstSync;
    for (int count = 0;;) {
        if (scanner.GetRemaining() < reference.frameSize) return run_to_end_counts && Succeed(data);
        scanner.Skip(reference.frameSize);
        sync = scanner.FindSync();
        if (sync.empty()) return run_to_end_counts && count > 0 && Succeed(data);
        if (mode != kLenientAtStart && sync.data() - previous != reference.frameSize) return false;

        AESHdr candidate;
        if (!parse_at_sync(candidate, scanner)) {
            if (mode != kLenientAtStart) return false;
            continue;  // From this sync, by the size of the last frame that parsed.
        }
        if (reference.IsDifferentFormat(candidate)) {
            header = candidate;  // The comparison starts again, but the count stays.
        } else if (++count == kConfirmations) {
            return Succeed(data);
        }
        reference = candidate;
        previous = sync.data();
    }
}

bool AESStreamDescriptor::Succeed(ByteSpan data) {
    SetBuffer(data.subspan(static_cast<size_t>(firstSync - data.data())), kConfigurationSize);
    return SetDetected();
}

}  // namespace trovix::SPL_AES
