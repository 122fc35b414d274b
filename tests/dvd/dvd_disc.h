// A copy of the DVD of tests/media/dvd_discs.sh for a test of its own, with its first title set's video
// objects split over two files, in upper- or lower-case names.
#pragma once

#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {

class DvdDisc {
public:
    /// The sector at which VTS_01_1.VOB is cut in two, inside the first title.
    static constexpr size_t kSplitSector = 1000;

    explicit DvdDisc(bool lower_case = false);

    /// A file of the disc by its upper-case name, e.g. "VTS_01_0.IFO", in the case of this copy.
    std::string file(const std::string& name) const;
    /// The original file of the fixture, by its upper-case name.
    static std::string original(const std::string& name);

private:
    ScratchFolder folder_;
    bool lower_case_;
};

/// FFmpeg's pictures of a file of the disc's PAL video, in display order, as I420 without padding.
std::vector<std::vector<uint8_t>> reference_pictures(const std::string& path);

/// A DVD-VR recording: VR_MANGR.IFO, written here, beside a program stream as VR_MOVIE.VRO.
std::string write_recording(const ScratchFolder& folder, const std::string& movie);

}  // namespace trovix::test
