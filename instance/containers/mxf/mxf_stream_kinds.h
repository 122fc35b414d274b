// The stream kinds of MXF files by how their frames are found: through the index table that the file
// carries, or at fixed positions, every coded frame being of one size.
#pragma once

#include <trovix/importer_info.h>

#include <algorithm>
#include <array>

namespace trovix {

/// Long GOP MPEG-2 and the other kinds whose frames the file's index table lists.
inline constexpr std::array<uint32_t, 6> kMxfIndexedKinds = {MPEGIN_KIND_MXF_LONG_GOP, 10, 11, 16, 17, 21};
/// D-10 and the other kinds whose coded frames are all of one size.
inline constexpr std::array<uint32_t, 4> kMxfFixedSizeKinds = {MPEGIN_KIND_MXF_D10, 9, 18, 19};

inline bool is_mxf_indexed_kind(uint32_t kind) { return std::ranges::count(kMxfIndexedKinds, kind) > 0; }
inline bool is_mxf_fixed_size_kind(uint32_t kind) { return std::ranges::count(kMxfFixedSizeKinds, kind) > 0; }

}  // namespace trovix
