// What an instance keeps about an index that grows while the file is read: by files that a recorder
// appends to, or through two index streams whose producer pushes records and notifies the instance.
#pragma once

#include <trovix/bufstream.h>

#include <array>

namespace trovix {

/// How far the set-up of one stream has come.
enum class GrowingStage : uint32_t {
    nothing = 0,
    file_open = 1,
    header_present = 2,
    container_opened = 3,
    header_checked = 4,
    ready = 5,
};

/// An index stream of the host's, and what was in its slots before the instance took them.
struct AttachedStream {
    bufstream* stream = nullptr;
    bufstream_auxinfo_fn auxinfo = nullptr;
    void* user = nullptr;

    /// Gives the stream its own auxinfo and user word back, so that a later notification reaches nobody.
    void detach() {
        if (stream) {
            stream->auxinfo = auxinfo;
            stream->user = user;
        }
        *this = AttachedStream{};
    }
};

struct GrowingIndex {
    bool active = false;         ///< The instance was opened by one of the growing forms.
    bool growing_files = false;  ///< By files; else by index streams.
    bool in_memory = false;      ///< The records are copied into the in-memory index.
    GrowingStage audio_stage = GrowingStage::nothing;
    GrowingStage video_stage = GrowingStage::nothing;
    std::array<uint8_t, 208> audio_header{};
    std::array<uint8_t, 254> video_header{};
    bool audio_header_present = false;
    bool video_header_present = false;
    /// Records taken from the files or the streams so far; the in-memory index may have closed gaps since.
    uint32_t audio_records = 0;
    uint32_t video_records = 0;
    /// The entries of the in-memory or file index that have been checked and closed up, so that a refresh
    /// measures the new ones alone.
    uint32_t video_entries_measured = 0;
    AttachedStream audio_stream;
    AttachedStream video_stream;

    void detach() {
        audio_stream.detach();
        video_stream.detach();
    }
};

}  // namespace trovix
