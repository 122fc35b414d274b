// MPEG-4 Part 2 with packed B-VOPs, as DivX and Xvid write it into AVI files, which hold no presentation
// times: a chunk holds a P-VOP (or an I-VOP) and then the B-VOP that is shown before it, and the next chunk a
// VOP that is not coded, which only keeps the B-VOP's place. Such a track is delivered as ISO/IEC 14496-2
// orders it, a VOP in each chunk's place: the first VOP in its own chunk's place, the B-VOP in that of the
// placeholder; and the mark of the user data that names the packing ("DivX", its version and build, then
// "p") is taken out.
#pragma once

#include <cstdint>

#include "modules/demux_core/track.h"
#include "parsers/mpeg4v/object_layer.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

/// What a sample of a packed track delivers.
struct VopUnpacking {
    uint32_t split = 0;  ///< Where its second VOP begins, 0 for none: it delivers what comes before.
    bool takes_packed_tail = false;  ///< A placeholder: it delivers the second VOP of the sample before it.
};

/// Works out, sample by sample in reading order, how a track of MPEG-4 Part 2 is unpacked; the samples before
/// the user data that names the packing are delivered as they are.
class PackedVopScan {
public:
    VopUnpacking add(ByteSpan sample);
    bool packed() const { return packed_; }

private:
    SPL_MPEG4::MPEG4HdrVidObjLayer layer_;
    bool has_layer_ = false;
    bool packed_ = false;
    bool previous_split_ = false;
};

/// The bytes of a delivered sample without the mark of user data that names packed B-VOPs: `bytes` itself
/// when it holds no such mark, else a copy in `buffer`.
ByteSpan with_plain_user_data(ByteSpan bytes, Bytes& buffer);

}  // namespace trovix::demux
