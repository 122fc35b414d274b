/*
 * Chooses the framer for a stream by asking one maker after another. The first four answer null
 * for a coding that is not theirs; the payload maker takes whatever remains, so it must come last
 * and the result is never null.
 */
#include "modules/mp2_demux/units/audio_units.h"
#include "modules/mp2_demux/units/dv_units.h"
#include "modules/mp2_demux/units/payload_units.h"
#include "modules/mp2_demux/units/pcm_units.h"
#include "modules/mp2_demux/units/video_units.h"

namespace trovix::mp2 {

std::unique_ptr<UnitFramer> make_unit_framer(const Stream& stream, bool is_elementary) {
    if (std::unique_ptr<UnitFramer> dv = make_dv_framer(stream.codec, is_elementary)) return dv;
    if (std::unique_ptr<UnitFramer> video = make_video_framer(stream.codec, is_elementary)) return video;
    if (std::unique_ptr<UnitFramer> audio = make_audio_framer(stream, is_elementary)) return audio;
    if (std::unique_ptr<UnitFramer> pcm = make_pcm_framer(stream.codec, is_elementary)) return pcm;
    return make_payload_framer(stream.codec, is_elementary);
}

}  // namespace trovix::mp2
