// How a decoder engine hands records to its caller and takes them from it.
#pragma once

#include <trovix/module/video_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" {
#include <libavutil/frame.h>
}

#include "modules/video_core/picture_writer.h"

namespace trovix::vdec {

/// Writes the address of a record of ours where the caller asked for it; 1 when there is no record.
inline uint32_t hand_out(const void* record, void* data, uint32_t size) {
    if (!data || size < sizeof record) return 1;
    std::memcpy(data, &record, sizeof record);
    return record ? 0 : 1;
}

/// Copies a count into the caller's word; 1 when it is missing or short.
inline uint32_t fill_count(uint64_t count, void* data, uint32_t size) {
    if (!data || size < sizeof count) return 1;
    std::memcpy(data, &count, sizeof count);
    return 0;
}

/// Copies the caller's record; false when it is missing or short.
template <class Record>
bool read_record(const void* data, uint32_t size, Record& record) {
    if (!data || size < sizeof record) return false;
    std::memcpy(&record, data, sizeof record);
    return true;
}

/// Writes a picture into the `frame_desc` that the caller gives; 1 without a picture or a frame it can take.
inline uint32_t copy_picture_into(PictureWriter& writer, const AVFrame* picture, const void* data,
                                  uint32_t size) {
    frame_desc frame;
    if (!read_record(data, size, frame) || !picture) return 1;
    return writer.write(*picture, frame) ? 0 : 1;
}

/// Fills the caller's `video_user_data` with bytes that stay ours; an empty record when there are none.
inline uint32_t answer_user_data(std::span<const uint8_t> bytes, void* data, uint32_t size) {
    if (!data || size == 0) return 1;
    video_user_data record{};
    if (!bytes.empty()) {
        record.size = static_cast<uint32_t>(bytes.size());
        record.bytes = bytes.data();
    }
    std::memcpy(data, &record, std::min<size_t>(size, sizeof record));
    return 0;
}

}  // namespace trovix::vdec
