// One instance of the importer family with callbacks that print to standard error.
#pragma once

#include <trovix/mpegin.h>

#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace mediadump {

inline constexpr char kVideoIndexExtension[] = ".vdx";
inline constexpr char kAudioIndexExtension[] = ".adx";

/// The name of an index file beside a media file: the media file's name with its extension replaced.
std::string index_file_name(const std::string& file, const char* extension);

/// Whether the audio that a probe selected is DTS, which the library never decodes and only passes through:
/// every other kind of audio is selected before it.
bool selects_dts(const mpegInInfo& info);

class ImporterHost {
public:
    ImporterHost();
    ~ImporterHost();
    ImporterHost(const ImporterHost&) = delete;
    ImporterHost& operator=(const ImporterHost&) = delete;

    /// Null when the instance could not be made.
    mpegInInfo* info() const { return info_; }

    /// Describes the file's streams without reading it through; false when the library failed, which is told
    /// with `tell_failure` only: an open that follows tells its own. The audio is then set to be passed
    /// through when it is DTS, which the library never decodes, and decoded otherwise.
    bool probe(const char* file, bool tell_failure = false);
    /// Opens the file in the given mode, or with `whole_groups` in SR mode whatever the mode; false when the
    /// library failed. SR mode takes no frame of the host's, whatever `use_external_frame` says; the other
    /// modes take `use_external_frame` as it stands.
    bool open(const char* file, Mode mode, bool whole_groups = false);

    /// From `hold_errors` on, the library's error texts are held rather than printed; `release_errors`
    /// prints them or not, as the result of the calls in between says; the texts after it are printed as they
    /// come.
    void hold_errors();
    void release_errors(bool print);
    bool holds_errors() const { return holding_; }
    void hold_error(std::string text) { held_.push_back(std::move(text)); }

private:
    /// Opens the file from the index files beside it.
    bool open_saved(const char* file);

    mpegInInfo* info_ = nullptr;
    bool holding_ = false;
    std::vector<std::string> held_;
};

}  // namespace mediadump
