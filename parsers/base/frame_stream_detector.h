// Detection of the video formats in which every frame begins with the same kind of header.
#pragma once

#include "parsers/base/parser.h"
#include "parsers/base/stream_detector.h"

namespace trovix::SPL {

/// From where a search that found nothing in `data` should go on: a header may be cut off at the end.
inline const uint8_t* resume_point(ByteSpan data) {
    constexpr size_t kTailSize = 100;
    return data.last(std::min(data.size(), kTailSize)).data();
}

/// The configuration bytes are the first frame, when a second one follows it.
template <class Header>
class FrameStreamDetector : public BaseStreamDetector {
public:
    Header header;  ///< Of the first frame.
    /// Where in the data the first frame begins, once one is found.
    const uint8_t* start = nullptr;

protected:
    /// Parses the header at the sync that `scanner` has just found. A frame is more than its header, so that
    /// must end a sync window before the data does.
    static bool ParseAtSync(Header& into, const BaseParserSimple& scanner) {
        return into.Parse(scanner.GetUnconsumed().first(scanner.GetRemaining()));
    }

    /// Goes on to the first sync at which `header` parses.
    bool FindFirstFrame(BaseParserSimple& scanner) {
        while (!scanner.FindSync().empty()) {
            if (ParseAtSync(header, scanner)) return true;
        }
        return false;
    }

    /// With `scanner` on the first frame: detected when the next one has the same `field`, or when there is
    /// none and none is required.
    template <class Field>
    bool ConfirmBySecondFrame(BaseParserSimple& scanner, Field field, bool required) {
        const ByteSpan first = scanner.GetUnconsumed();
        start = first.data();
        const ByteSpan rest = scanner.FindSync();
        if (rest.empty()) return !required && SetDetected();

        try {
            SetBuffer(first, first.size() - rest.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        Header second;
        return ParseAtSync(second, scanner) && second.*field == header.*field && SetDetected();
    }
};

}  // namespace trovix::SPL
