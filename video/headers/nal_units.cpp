#include "video/headers/nal_units.h"

#include <cstring>

#include "parsers/base/start_code.h"
#include "video/headers/picture_header.h"

namespace trovix {

uint8_t NalUnitReader::start_code_length_of(ByteSpan bytes) { return SPL::annex_b_start_code_length(bytes); }

void NalUnitReader::copy_until_next_start_code(ByteSpan bytes, size_t start_code_length) {
    size_t end = bytes.size();
    // 00 00 00 and 00 00 01 cannot stand inside a unit (7.4.1); 00 00 03 is an emulation-prevention byte.
    // Such a run can only begin at a zero byte, which the C library finds far faster than a loop here could.
    for (size_t i = start_code_length + 1; i + 2 < bytes.size(); ++i) {
        const void* zero = std::memchr(bytes.data() + i, 0, bytes.size() - 2 - i);
        if (!zero) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes.data());
        if (bytes[i + 1] == 0 && bytes[i + 2] <= 1) {
            end = i;
            break;
        }
    }
    copy_.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(end));
}

NalPosition note_unit_start(stream_reader& reader, bool multiplexed, PictureScan& scan, bool unit_begun,
                            bool take_time, int64_t& pending_pts) {
    const NalPosition position{.byte = reader.byte_position(),
                               .packet = multiplexed ? reader.packet_position() : reader.byte_position()};
    if (multiplexed && take_time && reader.time() >= 0) pending_pts = reader.take_time();
    if (!unit_begun) {
        scan.picture_position = position.byte;
        if (multiplexed) scan.picture_packet_position = position.packet;
    }
    return position;
}

}  // namespace trovix
