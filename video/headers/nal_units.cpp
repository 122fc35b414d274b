#include "video/headers/nal_units.h"

#include "parsers/base/start_code.h"

namespace trovix {

uint8_t NalUnitReader::start_code_length_of(ByteSpan bytes) { return SPL::annex_b_start_code_length(bytes); }

void NalUnitReader::copy_until_next_start_code(ByteSpan bytes, size_t start_code_length) {
    size_t end = bytes.size();
    // 00 00 00 and 00 00 01 cannot stand inside a unit (7.4.1); 00 00 03 is an emulation-prevention byte.
    for (size_t i = start_code_length + 1; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] <= 1) {
            end = i;
            break;
        }
    }
    copy_.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(end));
}

}  // namespace trovix
