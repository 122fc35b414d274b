/*
 * Decodes the start code and two-byte header at the front of a unit; ParseHeader adds a check of
 * the type for parsers that accept only certain units.
 */
#include "parsers/hevc/nal_unit.h"

#include "parsers/base/start_code.h"

namespace trovix::SPL_HEVC {

bool THEVCHdrNU::ParseBuffer(ByteSpan data) {
    start_code_length = data.size() > SPL::kStartCodeSize ? SPL::annex_b_start_code_length(data) : 0;
    if (start_code_length == 0) return SetInvalid();
    if (data.size() < start_code_length + kHeaderSize) return SetNeedMoreData();

    // From the top, the 16 bits are one forbidden bit, six of type, six of layer and three of
    // temporal id plus one: 0x4001 gives type 32, layer 0 and 1.
    const uint32_t header = big_endian<kHeaderSize>(data, start_code_length);
    const bool forbidden_zero_bit = header >> 15 != 0;
    nal_unit_type = header >> 9 & 0x3F;
    nuh_layer_id = header >> 3 & 0x3F;
    nuh_temporal_id_plus1 = header & 0x07;
    return forbidden_zero_bit || nuh_temporal_id_plus1 == 0 ? SetInvalid() : SetValid();
}

bool THEVCHdrNU::ParseHeader(ByteSpan data, uint8_t first_type, uint8_t last_type) {
    if (!ParseBuffer(data)) return false;
    return (nal_unit_type >= first_type && nal_unit_type <= last_type) || SetInvalid();
}

}  // namespace trovix::SPL_HEVC
