#include "parsers/h264/nal_unit.h"

namespace trovix::SPL_H264 {

bool H264NalUnit::ReadStartCodeAndType(ByteSpan data) {
    if (data.size() < SPL::kStartCodeSize) return SetNeedMoreData();
    start_code_length = SPL::annex_b_start_code_length(data);
    if (start_code_length == 0) return SetInvalid();
    if (data.size() <= start_code_length) return SetNeedMoreData();
    nal_ref_idc = data[start_code_length] >> 5 & 0x03;
    nal_unit_type = data[start_code_length] & 0x1F;
    return true;
}

bool H264NalUnit::ReadNalHeader(ByteSpan data) {
    constexpr uint8_t kForbiddenZeroBit = 0x80;
    if (!ReadStartCodeAndType(data)) return false;
    return (data[start_code_length] & kForbiddenZeroBit) == 0 || SetInvalid();
}

bool H264NalUnit::ReadNalHeader(ByteSpan data, NalUnitType expected) {
    if (!ReadNalHeader(data)) return false;
    if (nal_unit_type != expected) return SetInvalid();
    return data.size() > start_code_length + 1u || SetNeedMoreData();
}

bool H264HdrNU::Parse(ByteSpan data) {
    if (!ReadNalHeader(data)) return false;
    const bool specified = (nal_unit_type >= kNalSlice && nal_unit_type <= kNalSubsetSps) ||
                           nal_unit_type == kNalAuxiliarySlice || nal_unit_type == kNalSliceExtension;
    return specified ? SetValid() : SetInvalid();
}

bool H264HdrAccessUD::Parse(ByteSpan data) {
    if (!ReadStartCodeAndType(data)) return false;
    const bool delimiter =
        nal_unit_type == kNalAccessUnitDelimiter || nal_unit_type == kNalDependentViewDelimiter;
    return delimiter ? SetValid() : SetInvalid();
}

size_t H264Parser::FindCandidate(ByteSpan bytes) const {
    const size_t at = SPL::find_start_code(bytes);
    const bool has_zero_byte = at > 0 && at < bytes.size() && bytes[at - 1] == 0;
    return has_zero_byte ? at - 1 : at;
}

}  // namespace trovix::SPL_H264
