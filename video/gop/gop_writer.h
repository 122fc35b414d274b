// Appending coded bytes to a group's data, which grows as the codec readers need.
#pragma once

#include <trovix/importer_info.h>

#include <cstring>

#include "instance/reader/stream_reader.h"
#include "parsers/mpeg2v/start_codes.h"
#include "platform/io/bytes.h"
#include "video/gop/gop_reader.h"

namespace trovix {

/// The 32-bit words of the MPEG-1/2 start codes that the GOP readers look for.
constexpr uint32_t kPictureStartWord = kStartCodePrefix | SPL_VES::kPictureStartCode;
constexpr uint32_t kSequenceHeaderWord = kStartCodePrefix | SPL_VES::kSequenceHeaderCode;
constexpr uint32_t kSequenceEndWord = kStartCodePrefix | 0xB7;
constexpr uint32_t kGopStartWord = kStartCodePrefix | SPL_VES::kGroupStartCode;
constexpr uint32_t kExtensionStartWord = kStartCodePrefix | SPL_VES::kExtensionStartCode;

class GopWriter {
public:
    GopWriter(mpegInInfo& info, gop_record& record) : info_(info), record_(record) {}

    bool failed() const { return failed_; }

    bool append(ByteSpan bytes) {
        if (failed_) return false;
        const uint64_t needed = uint64_t{record_.data_length} + bytes.size();
        if (needed >= record_.capacity) {
            const uint64_t missing = needed - record_.capacity + 1;
            if (missing > UINT32_MAX || grow_gop_buffer(info_, record_, uint32_t(missing)) != kOk) {
                failed_ = true;
                return false;
            }
        }
        if (!bytes.empty()) std::memcpy(record_.data + record_.data_length, bytes.data(), bytes.size());
        record_.data_length += static_cast<uint32_t>(bytes.size());
        return true;
    }

    bool append_word(uint32_t word) {
        const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                                  uint8_t(word)};
        return append(bytes);
    }

    /// Reads the four bytes of the start code at which the reader stands into the data.
    bool copy_start_code(stream_reader& reader) {
        uint8_t bytes[4] = {};
        const size_t read = reader.read_bytes(bytes);
        return append(ByteSpan(bytes).first(read));
    }

    /// Copies up to the next start code that `stops` accepts, which stays unread, and answers it; 0 at the
    /// end of the data or on a failure of the reader or of the growth.
    template <class Stops>
    uint32_t copy_until(stream_reader& reader, Stops stops) {
        const stream_reader::Sink sink = [this](ByteSpan bytes) { append(bytes); };
        for (;;) {
            const uint32_t code = reader.next_start_code(kStartCodeMask, kStartCodePrefix, sink);
            if (failed_ || !reader.good()) return 0;
            if (stops(code)) return code;
            if (!copy_start_code(reader)) return 0;
        }
    }

    /// Zero bytes in front of the next start code are stuffing; one stays.
    void trim_trailing_zeros() {
        while (record_.data_length > 1 && record_.data[record_.data_length - 1] == 0 &&
               record_.data[record_.data_length - 2] == 0) {
            --record_.data_length;
        }
    }

private:
    mpegInInfo& info_;
    gop_record& record_;
    bool failed_ = false;
};

}  // namespace trovix
