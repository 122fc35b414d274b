// The store of decoded pictures behind the steps backwards.
#include "video/seek/picture_store.h"

#include <algorithm>
#include <cstring>

#include "video/decode/video_decoder.h"
#include "video/seek/frame_access.h"
#include "video/seek/seek_plan.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// How far behind the current frame a request may lie to count as a step backwards.
constexpr int32_t kLongestStepBack = 4;

/// Where the next picture goes, and in which format; none where the store is not used.
std::optional<PictureGeometry> delivery_geometry(const mpegInInfo& info) {
    const VideoState& video = video_of(info);
    if (info.use_external_frame) {
        const frame_desc* frame = info.external_frame_desc;
        if (!frame || !frame->planes[0]) return std::nullopt;
        const auto geometry = picture_geometry(frame->fourcc, frame->width, frame->height);
        if (!geometry) return std::nullopt;
        if (geometry->layout == PixelLayout::planar_420 && (!frame->planes[1] || !frame->planes[2]))
            return std::nullopt;
        return geometry;
    }
    const PictureBuffers& buffers = video.buffers;
    if (buffers.vro_resized || !buffers.sets[0][0] || !buffers.sets[1][0]) return std::nullopt;
    return buffers.geometry;
}

StoredFormat format_of(const mpegInInfo& info, const PictureGeometry& geometry) {
    return StoredFormat{.fourcc = geometry.fourcc,
                        .width = geometry.width,
                        .height = geometry.height,
                        .host_frame = info.use_external_frame != 0,
                        .no_reorder = info.context->options.mpeg2_no_reorder,
                        .flip = info.flip,
                        .copy_option = info.copy_option,
                        .decoder_options = info.decoder_options,
                        .keep_coded_order = info.keep_coded_order,
                        .avc_decoder_option = info.avc_decoder_option,
                        .avc_decoder_setting = info.avc_decoder_setting,
                        .i_frames_are_keys = info.i_frames_are_keys,
                        .skip_decode_only = info.skip_decode_only};
}

/// The roads on which a frame is always the same picture, and where nothing is drawn over it or follows
/// the frames delivered: not SR mode, which reads whole groups ahead of its own; not a splitter, which only
/// positions; not a file without known totals or one that grows; no subpictures, no decoder hook of the
/// host's, which may change the decoder between two starts.
bool store_applies(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    const OpenOptions& options = context.options;
    return info.video_present && context.video && !options.sr_mode && !options.splitter_instance() &&
           !info.split_open && !info.open_ended && !context.growing.active && !info.subpic_present &&
           !info.decoder_hook;
}

/// The plane rows of a picture of `geometry` in `frame`, each with its length as the store keeps it.
template <class Visit>
void for_each_plane_row(const PictureGeometry& geometry, const frame_desc& frame, Visit visit) {
    const int planes = geometry.layout == PixelLayout::planar_420 ? 3 : 1;
    size_t offset = 0;
    for (int plane = 0; plane < planes; ++plane) {
        const int32_t stride = plane == 0 ? geometry.stride : geometry.chroma_stride;
        const int32_t rows = plane == 0 ? geometry.rows : geometry.chroma_rows;
        const int64_t host_stride = frame.strides[plane];
        const size_t host_row = size_t(host_stride < 0 ? -host_stride : host_stride);
        // The host's rows may be longer; a row shorter than the picture's gets what fits, as a copy of the
        // decoder's would.
        const size_t length = std::min(size_t(stride), host_row);
        for (int32_t row = 0; row < rows; ++row) {
            visit(frame.planes[plane] + int64_t{row} * host_stride, offset + size_t(row) * size_t(stride),
                  length);
        }
        offset += size_t(stride) * size_t(rows);
    }
}

StoredPicture* find_picture(PictureStore& store, int32_t frame) {
    for (size_t slot = 0; slot < size_t(store.capacity); ++slot) {
        if (store.pictures[slot].frame == frame) return &store.pictures[slot];
    }
    return nullptr;
}

uint8_t* bytes_of(PictureStore& store, const StoredPicture& picture) {
    return store.memory.data() + size_t(&picture - store.pictures.data()) * store.picture_bytes;
}

void keep_time_code(const mpegInInfo& info, std::array<uint32_t, 7>& code) {
    code = {info.tc_drop_frame, info.tc_hours,      info.tc_minutes,    info.tc_seconds,
            info.tc_pictures,   info.tc_closed_gop, info.tc_broken_link};
}

void restore_time_code(mpegInInfo& info, const std::array<uint32_t, 7>& code) {
    info.tc_drop_frame = code[0];
    info.tc_hours = code[1];
    info.tc_minutes = code[2];
    info.tc_seconds = code[3];
    info.tc_pictures = code[4];
    info.tc_closed_gop = code[5];
    info.tc_broken_link = code[6];
}

void drop_pictures(PictureStore& store) {
    store.memory.reset();
    store.pictures.reset();
    store.picture_bytes = 0;
    store.capacity = 0;
}

}  // namespace

void empty_picture_store(mpegInInfo& info) {
    if (!info.context || !info.context->video) return;
    PictureStore& store = video_of(info).store;
    drop_pictures(store);
    store.format = StoredFormat{};
    store.key_count = 0;
    store.group_frames = 0;
}

bool deliver_stored_picture(mpegInInfo& info, int32_t frame) {
    if (!store_applies(info)) return false;
    VideoState& video = video_of(info);
    PictureStore& store = video.store;
    if (store.capacity == 0) return false;
    const auto geometry = delivery_geometry(info);
    // Another format, or another setting that changes the pictures: what the store holds is of no use.
    if (!geometry || format_of(info, *geometry) != store.format || geometry->size != store.picture_bytes) {
        empty_picture_store(info);
        return false;
    }
    if (frame < video.timeline.added_video_frames) return false;
    StoredPicture* picture = find_picture(store, frame);
    if (!picture) return false;
    const uint8_t* bytes = bytes_of(store, *picture);
    if (store.format.host_frame) {
        for_each_plane_row(
            *geometry, *info.external_frame_desc,
            [&](uint8_t* row, size_t offset, size_t length) { std::memcpy(row, bytes + offset, length); });
    } else {
        PictureBuffers& buffers = video.buffers;
        // The set that does not hold the picture that the decoder keeps back for reordering.
        const Planes planes = buffers.sets[1 - buffers.display_set];
        std::memcpy(planes[0], bytes, store.picture_bytes);
        output_picture(info, &planes);
    }
    store_picture_info(info, &picture->record);
    info.temporal_reference = picture->temporal_reference;
    info.picture_type = picture->picture_type;
    info.picture_coding_type = picture->picture_coding_type;
    info.picture_time = picture->picture_time;
    restore_time_code(info, picture->time_code);
    info.picture_substituted = 0;
    info.leading_silence_flag = 0;
    info.current_frame = frame;
    video.playback.leading_mode = false;
    video.playback.delivered_time = frame_time(info, frame);
    // The decoder stands elsewhere: a step from here seeks.
    video.playback.resync_pending = true;
    return true;
}

bool steps_back_through_store(const mpegInInfo& info, int32_t frame) {
    if (!store_applies(info) || info.current_frame < 0) return false;
    const int32_t behind = info.current_frame - frame;
    if (behind < 1 || behind > kLongestStepBack) return false;
    const VideoState& video = video_of(info);
    if (frame < video.timeline.added_video_frames || video.playback.leading_mode) return false;
    const auto geometry = delivery_geometry(info);
    return geometry && geometry->size > 0 && PictureStore::kStoreBytes / geometry->size >= 2;
}

int32_t begin_store_window(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    PictureStore& store = video.store;
    const auto geometry = delivery_geometry(info);
    if (!geometry) return -1;
    const StoredFormat format = format_of(info, *geometry);
    if (format != store.format || geometry->size != store.picture_bytes) {
        // The keys that the seeks found before the store was first used are of this format too.
        const int32_t keys = store.format == format || store.capacity == 0 ? store.key_count : 0;
        drop_pictures(store);
        store.key_count = keys;
        const auto capacity = int32_t(std::min<size_t>(PictureStore::kStoreBytes / geometry->size,
                                                       size_t{PictureStore::kMostPictures}));
        if (capacity < 2 || !store.pictures.allocate(host_of(info), size_t(capacity))) {
            drop_pictures(store);
            return -1;
        }
        store.format = format;
        store.picture_bytes = geometry->size;
        store.capacity = capacity;
    }
    for (size_t slot = 0; slot < size_t(store.capacity); ++slot) store.pictures[slot] = StoredPicture{};
    // From the latest key picture known within reach, else as far back as the window holds. The slots are
    // filled from the first on, so that the memory of those a window leaves unused is never touched.
    // Until a group's length is known, the window fills no more than `kFreeBytes`.
    const auto free_pictures = int32_t(std::max<size_t>(PictureStore::kFreeBytes / geometry->size, 2));
    const int32_t window = std::min(store.capacity, std::max((store.group_frames + 1) / 2, free_pictures));
    int32_t start = std::max(frame - window + 1, video.timeline.added_video_frames);
    for (int32_t key = 0; key < store.key_count; ++key) {
        const int32_t known = store.key_frames[size_t(key)];
        if (known <= frame && known > start) start = known;
    }
    start = std::max(start, 0);
    // The memory holds the pictures of this window, not of the whole store: a step back over pictures of a
    // group that starts close by takes as little.
    const auto pictures = size_t(std::clamp(frame - start + 1, 1, store.capacity));
    if (!store.memory.grow(host_of(info), pictures * store.picture_bytes)) {
        drop_pictures(store);
        return -1;
    }
    return start;
}

void note_key_frame(mpegInInfo& info, int32_t key, int32_t frame) {
    if (key < 0 || key > frame || !store_applies(info)) return;
    PictureStore& store = video_of(info).store;
    // The frames from the key picture to the frame are of one group, and so are those from a key picture to
    // the next one known.
    store.group_frames = std::max(store.group_frames, frame - key + 1);
    int32_t next = -1;
    for (int32_t known = 0; known < store.key_count; ++known) {
        const int32_t later = store.key_frames[size_t(known)];
        if (later > key && (next < 0 || later < next)) next = later;
    }
    if (next > 0) store.group_frames = std::max(store.group_frames, next - key);
    for (int32_t known = 0; known < store.key_count; ++known) {
        if (store.key_frames[size_t(known)] == key) return;
    }
    const size_t kept = std::min<size_t>(size_t(store.key_count), store.key_frames.size() - 1);
    std::copy_backward(store.key_frames.begin(), store.key_frames.begin() + kept,
                       store.key_frames.begin() + kept + 1);
    store.key_frames[0] = key;
    store.key_count = int32_t(kept + 1);
}

void keep_delivered_picture(mpegInInfo& info, int32_t frame) {
    VideoState& video = video_of(info);
    PictureStore& store = video.store;
    // A substitute is what this road gave, not necessarily what reading in order gives.
    if (store.capacity == 0 || info.picture_substituted || video.decoder.decode_only) return;
    const auto geometry = delivery_geometry(info);
    if (!geometry || format_of(info, *geometry) != store.format || geometry->size != store.picture_bytes)
        return;
    StoredPicture* slot = find_picture(store, frame);
    for (size_t free = 0; !slot && free < size_t(store.capacity); ++free) {
        if (store.pictures[free].frame < 0) slot = &store.pictures[free];
    }
    // The window's pictures are all the memory holds.
    if (!slot || size_t(slot - store.pictures.data() + 1) * store.picture_bytes > store.memory.size()) return;
    uint8_t* bytes = bytes_of(store, *slot);
    if (store.format.host_frame) {
        for_each_plane_row(*geometry, *info.external_frame_desc,
                           [&](const uint8_t* row, size_t offset, size_t length) {
                               std::memcpy(bytes + offset, row, length);
                           });
    } else {
        const PictureBuffers& buffers = video.buffers;
        const uint8_t* shown = info.planes[0];
        if (shown != buffers.sets[0][0] && shown != buffers.sets[1][0]) return;
        std::memcpy(bytes, shown, store.picture_bytes);
    }
    slot->frame = frame;
    save_picture_info(info, slot->record);
    slot->temporal_reference = info.temporal_reference;
    slot->picture_type = info.picture_type;
    slot->picture_coding_type = info.picture_coding_type;
    slot->picture_time = info.picture_time;
    keep_time_code(info, slot->time_code);
}

}  // namespace trovix
