// The index records, alike in memory and in the index files.
#pragma once

#include <trovix/base.h>

namespace trovix {

constexpr uint8_t kUnsetPictureType = 0xFF;
constexpr int32_t kNoReference = -1;

/// One picture, in display order. A new entry is an unset one.
struct video_index_entry {
    int64_t packet_position = 0;
    uint8_t picture_in_packet = 0;  ///< 1 for the first picture that starts in the packet.
    uint8_t picture_type = kUnsetPictureType;
    uint16_t temporal_reference = 0xFFFF;
    int32_t reference_entry =
        kNoReference;  ///< The entry it depends on; flags while the index is being built.
    int32_t decode_number = 0;
    int32_t display_number = 0;
    int64_t timestamp = 0;  ///< Negative when unknown.
};

#pragma pack(push, 1)
struct audio_index_entry {
    int64_t packet_position = 0;
    uint32_t frame_in_packet = 0;  ///< 1 for the first frame that starts in the packet.
    int64_t timestamp = 0;
};
#pragma pack(pop)

TROVIX_ASSERT_SIZE(video_index_entry, 32);
TROVIX_ASSERT_OFFSET(video_index_entry, reference_entry, 12);
TROVIX_ASSERT_OFFSET(video_index_entry, timestamp, 24);
TROVIX_ASSERT_SIZE(audio_index_entry, 20);
TROVIX_ASSERT_OFFSET(audio_index_entry, timestamp, 12);

}  // namespace trovix
