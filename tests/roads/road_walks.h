// Walking one file of the table through one mode, against what ffmpeg makes of it: what each walk found
// wrong is gathered, not asserted, so that the test can tell open failures from new ones.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/roads/restarted_decode.h"
#include "tests/roads/road_table.h"
#include "tests/support/media.h"

namespace trovix::test {

/// What ffmpeg makes of a file, each part computed once, when first asked for.
class Reference {
public:
    /// `opened` is what the library opens, `path` what ffmpeg reads: for a DVD, the information file of
    /// the title and the title's one VOB.
    Reference(std::string opened, std::string path, const Road& road);

    const std::string& opened() const { return opened_; }
    const std::string& path() const { return path_; }
    bool has_video() const { return has_video_; }
    bool has_audio() const { return has_audio_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t channels() const { return channels_; }

    /// The pictures of the first video stream as I420 rows without padding, in display order; with
    /// `constant_rate` a gap in their times is filled by repeating the picture before it.
    const std::vector<Bytes>& pictures(bool constant_rate = false);
    /// The samples of the first audio stream in one of ffmpeg's raw formats ("s16le", "s24le", "f32le").
    const Bytes& samples(const std::string& format);
    /// The packets of the first video stream that `-c copy` writes; for MP4, MOV, AVI, Matroska and ASF
    /// files in the elementary form in which the container family hands them out (start codes, and the
    /// configuration's headers before a key frame without its own).
    const std::vector<Bytes>& coded_frames();
    /// How many packets the first video stream has.
    size_t video_packets();
    /// The first audio stream decoded by libavcodec from a packet of choice, with its decoder started there.
    RestartedDecodes& restarted();
    /// The restart keys of the table that a seek of the walks needed.
    std::set<std::string>& restarts_used() { return restarts_used_; }

private:
    std::string opened_;
    std::string path_;
    const Road& road_;
    bool has_video_ = false;
    bool has_audio_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t channels_ = 0;
    std::map<bool, std::vector<Bytes>> pictures_;
    std::map<std::string, Bytes> samples_;
    std::optional<std::vector<Bytes>> coded_;
    std::optional<size_t> packets_;
    std::unique_ptr<RestartedDecodes> restarted_;
    std::set<std::string> restarts_used_;
};

/// What the walks found wrong, by the key of the table's pending marks: "mode.video" or "mode.audio", or
/// "mode" for what goes wrong before either (the open).
using Findings = std::map<std::string, std::vector<std::string>>;

/// How far a decoded sample may be from ffmpeg's and, after a seek, from the one read in order, in steps of
/// a 16-bit sample.
struct SampleTolerance {
    int in_order = 0;
    int after_seek = 0;
    /// A speech decoder started ahead of the sample sought comes near its state of a decode from the
    /// start, not to it: what it gives fits the place asked for better than one sample either side.
    bool fits_best = false;
};
SampleTolerance tolerance_of(const Road& road);

/// The importer family in one of its modes: scan, index, sr or saved.
void walk_importer(const Road& road, const std::string& mode, Reference& reference, Findings& findings);
/// The container family's coded or decoded streams.
void walk_container(const Road& road, const std::string& mode, Reference& reference, Findings& findings);
/// The example host, mediadump, in one mode of either family: its pictures, samples and coded frames, in
/// order and at places of the host's.
void walk_mediadump(const Road& road, const std::string& mode, Reference& reference, Findings& findings);

}  // namespace trovix::test
