// How the start codes of each video coding place the bytes behind them in access units.
#pragma once

#include <memory>

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// A syntax unit runs from its start code to the next one.
class VideoSyntax {
public:
    enum class Role {
        kPart,     ///< Belongs to the unit in which it stands.
        kPrefix,   ///< Begins the next unit when it follows a picture.
        kPicture,  ///< Begins a picture.
    };

    virtual ~VideoSyntax() = default;

    /// Also keeps the parameter sets that it meets.
    virtual Role role(ByteSpan unit) = 0;
    /// What a syntax unit tells about the access unit to which it belongs.
    virtual void note(ByteSpan unit, Role role, UnitFacts& facts) = 0;
    /// Whether a picture continues the access unit whose facts are given, as the second field of a pair; the
    /// facts are then those of the pair. The picture is then noted as a part.
    virtual bool pairs_with(ByteSpan, UnitFacts&) { return false; }
    /// Frames a second, as the sequence headers state it; 0 when they don't.
    virtual double frame_rate() const { return 0; }
    /// Whether a zero byte in front of 00 00 01 belongs to the start code (ITU-T H.264 B.1).
    virtual bool has_zero_byte() const { return false; }
};

/// Null for a coding that is not cut by start codes.
std::unique_ptr<VideoSyntax> make_video_syntax(Codec codec);

}  // namespace trovix::mp2
