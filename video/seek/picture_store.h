// Decoded pictures kept for a host that steps backwards, so that a group is decoded once for the frames
// asked for one after the other towards its start.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/module/video_decoder.h>

#include <array>

#include "platform/host/host_memory.h"
#include "platform/host/status.h"

namespace trovix {

/// What a delivered picture depends on besides its frame number: the picture's format and where it goes,
/// and each setting that changes what the decoders make of a frame. Two pictures of one frame under equal
/// formats are the same picture.
struct StoredFormat {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool host_frame = false;  ///< Into the host's frame, or the library's buffers.
    bool no_reorder = false;
    uint32_t flip = 0;
    uint32_t copy_option = 0;
    uint32_t decoder_options = 0;
    uint32_t keep_coded_order = 0;
    uint32_t avc_decoder_option = 0;
    uint8_t avc_decoder_setting = 0;
    uint32_t i_frames_are_keys = 0;
    uint32_t skip_decode_only = 0;

    bool operator==(const StoredFormat&) const = default;
};

/// What the instance record tells of a delivered picture besides its bytes.
struct StoredPicture {
    int32_t frame = -1;  ///< -1: the slot is free.
    video_picture_record record{};
    int32_t temporal_reference = -1;
    uint32_t picture_type = 0;
    uint32_t picture_coding_type = 0;
    int64_t picture_time = -1;
    std::array<uint32_t, 7> time_code{};
};

/// A bounded store of delivered pictures, by frame number, of one format at a time. Its bound is
/// `kStoreBytes`: as many pictures as fit in it (twelve of 1080p in 4:2:0), at most `kMostPictures`, and no
/// store where fewer than two fit. A window of steps back fills no more of it than half a group, rounded up,
/// or `kFreeBytes`, whichever holds more pictures: a group decoded in two windows costs one and a half
/// decodes of it, and a picture kept beyond that saves less than it costs in memory.
struct PictureStore {
    static constexpr size_t kStoreBytes = size_t{36} << 20;
    static constexpr size_t kFreeBytes = size_t{12} << 20;
    static constexpr int32_t kMostPictures = 64;

    StoredFormat format;
    size_t picture_bytes = 0;  ///< 0 while the store holds nothing.
    int32_t capacity = 0;
    HostArray<uint8_t> memory;
    HostArray<StoredPicture> pictures;
    /// The frames of key pictures that the seeks found, the latest first: where a window of the steps back
    /// begins, as the decoder starts from there anyway.
    std::array<int32_t, 8> key_frames{};
    int32_t key_count = 0;
    /// The most frames from a key picture to a frame that a seek from it gave: the length of a group, as
    /// far as the seeks tell. 0 while none is known.
    int32_t group_frames = 0;
};

/// Drops every picture and the keys found; the memory goes back to the host.
void empty_picture_store(mpegInInfo& info);
/// Delivers `frame` from the store when it holds it in the format of the next delivery: the host's frame,
/// or the library's buffers, and the record, as the decoding delivered them. The decoder does not stand at
/// the frame afterwards, so the next step seeks.
bool deliver_stored_picture(mpegInInfo& info, int32_t frame);
/// `frame` lies a few frames behind the current one, on a road where the store is used and holds two
/// pictures at least.
bool steps_back_through_store(const mpegInInfo& info, int32_t frame);
/// Empties the store for the pictures of a window that ends at `frame`, and answers the frame where the
/// window begins: the latest key picture known within reach, else as far back as the store holds. -1 without
/// memory.
int32_t begin_store_window(mpegInInfo& info, int32_t frame);
/// A seek to `frame` found its key picture at `key`.
void note_key_frame(mpegInInfo& info, int32_t key, int32_t frame);
/// Keeps the picture just delivered for `frame`, unless it is a substitute.
void keep_delivered_picture(mpegInInfo& info, int32_t frame);

}  // namespace trovix
