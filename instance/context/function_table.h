#pragma once

#include <trovix/importer_info.h>

#include "instance/index/index_entries.h"
#include "platform/host/status.h"

namespace trovix {

constexpr int32_t kAnyPicture = -1;

/// What to decode after the video reader has been positioned.
struct start_request {
    int32_t count = 1;  ///< Pictures that match `wanted`, the last of which is delivered.
    /// A picture type for the codecs that the decoder reorders, else a temporal reference.
    int32_t wanted = kAnyPicture;
};

/// The operations that depend on the codec, the audio type and where the index is. An unset one does nothing.
struct stream_function_table {
    Status (*decode_next_picture)(mpegInInfo&, int32_t wanted, bool deliver) = [](auto&, auto, auto) {
        return kOk;
    };
    Status (*start_decode)(mpegInInfo&, const start_request&) = [](auto&, auto&) { return kOk; };
    void (*redeliver_picture)(mpegInInfo&) = [](auto&) {};

    /// These two answer the sample frames delivered, or -1.
    int32_t (*get_next_audio_samples)(mpegInInfo&, uint8_t* destination,
                                      int32_t count) = [](auto&, auto, auto) { return 0; };
    int32_t (*decode_first_audio_frame)(mpegInInfo&, uint8_t* destination, int32_t offset,
                                        int32_t count) = [](auto&, auto, auto, auto) { return 0; };
    Status (*get_next_audio_frame)(mpegInInfo&) = [](auto&) { return kOk; };
    Status (*skip_audio_frame)(mpegInInfo&) = [](auto&) { return kOk; };

    /// These four report their own failures.
    Status (*get_video_index_entry)(mpegInInfo&, int32_t number, video_index_entry&) = nullptr;
    Status (*put_video_index_entry)(mpegInInfo&, int32_t number, const video_index_entry&) = nullptr;
    Status (*get_audio_index_entry)(mpegInInfo&, int32_t number, audio_index_entry&) = nullptr;
    Status (*put_audio_index_entry)(mpegInInfo&, int32_t number, const audio_index_entry&) = nullptr;
};

}  // namespace trovix
