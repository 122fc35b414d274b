// SR mode: whole groups of pictures, read ahead on a thread.
#pragma once

#include <trovix/importer_info.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/host/host_memory.h"
#include "platform/host/status.h"
#include "platform/os/os.h"
#include "platform/stream/fifo_stream.h"
#include "video/gop/gop_record.h"
#include "video/headers/nal_picture_header.h"

namespace trovix {

/// What a codec reader read beyond the end of its group: the start of the next one.
struct PendingPicture {
    uint32_t word = 0;  ///< MPEG-2: the picture start code word; AVC: the NAL header byte. 0 none.
    int64_t time = kNoTime;
    int64_t position = -1;
    int64_t packet_position = -1;
    HostArray<uint8_t> nal_bytes;  ///< AVC: the bytes of the next access unit already read.
    uint32_t nal_length = 0;
    AvcPicture avc_picture;        ///< AVC: that access unit's picture, as its first slice described it.
    bool avc_first_field = false;  ///< AVC: only its first field has been read.
};

/// The copies of the groups read, in the order they were read. The read-ahead thread and the host's thread
/// both reach it, so every access takes its lock.
class GopFifo {
public:
    bool create();
    void destroy();
    bool put(const gop_record& record);
    bool take(gop_record& record);
    void drain();

private:
    std::mutex lock_;
    std::unique_ptr<fifo_stream> fifo_;
};

/// The coded pictures of a group that the decoder has been fed past: its slot may be read into again while
/// pictures of the group are still to come out of the decoder, and each of them is published with its coded
/// picture.
struct LeftGroup {
    int32_t gop_number = -1;  ///< -1: the place is free.
    HostBuffer data;
    uint32_t data_length = 0;
    HostArray<gop_frame_entry> entries;
    int32_t entry_count = 0;
};

/// As many groups as the decoder may hold pictures of at once, in groups of two or three pictures.
constexpr size_t kLeftGroups = 16;

struct GopReader {
    std::array<gop_record, 2> gop_slots;
    int current_gop_slot = 0;  ///< The slot that feeds the decoder.
    gop_record gop_current;    ///< The copy of the group whose frames are being delivered.
    int32_t sr_entry = 0;      ///< The current frame's entry in it.
    GopFifo gop_fifo;
    bool gop_fifo_off = false;  ///< No copies go into the fifo (while the index is built).
    PendingPicture pending;
    /// The AVC groups' own parser, apart from the picture search's: the read-ahead thread uses it.
    AvcHeaderState avc_parser;
    bool sr_decoder_started = false;
    int32_t held_gop_slot = -1;  ///< The slot that holds the held picture's group.
    /// The coded frames handed out follow on from this entry of the current slot.
    bool coded_following = false;
    int32_t coded_entry = -1;
    /// Kept in the order the feeding left them; forgotten at a seek.
    std::array<LeftGroup, kLeftGroups> left_groups;

    // The read-ahead thread. The owner writes the request, then the work slot with release; the thread
    // reads the work slot with acquire, then the request, and hands the slot back by writing -1 with release.
    os_event gop_event = nullptr;
    os_thread gop_thread = nullptr;
    std::atomic<bool> gop_stop{false};
    std::atomic<int32_t> gop_work_slot{-1};  ///< The slot the thread fills; -1 when it is idle.
    int32_t gop_request_number = 0;
    bool gop_request_flag = false;
    int64_t gop_request_start = 0;
};

/// Reads the next group into a slot and puts a copy of its record into the fifo. A group without time stamps
/// begins at `start`, or with `seek` has its I picture there. kEnd when the stream ended before a picture.
Status read_gop(mpegInInfo& info, int slot, int64_t start, bool previous_anchor_ok, int32_t number,
                bool seek);
/// Makes the other slot hold the group that follows the given slot's; kEnd at the end of the stream. When
/// that group was read ahead, the group after it is posted to the thread for the given slot, which the caller
/// must be done with: unless `read_ahead` is false.
Status switch_to_next_gop(mpegInInfo& info, int slot, bool read_ahead = true);
/// Moves a slot's group into the other slot; the two slots swap their buffers.
void move_gop_record(mpegInInfo& info, int from_slot);
/// Empties the entries and the header; the buffer stays.
void clear_gop_record(gop_record& record);
/// The slot, or else the other one, whose group holds the SR clock; -1 neither.
int gop_slot_for_time(const mpegInInfo& info, int slot);
/// Keeps the coded pictures of the group in a slot that the feeding leaves, unless every picture of it has
/// come out already.
void keep_left_group(mpegInInfo& info, const gop_record& record);
/// A picture of a group that the feeding has left; null when it is not kept.
const uint8_t* left_coded_picture(const mpegInInfo& info, int32_t gop_number, int32_t temporal_reference,
                                  uint32_t& size);
/// Takes the oldest copy out of the fifo into `gop_current`; false when there is none.
bool take_gop_from_fifo(mpegInInfo& info);
/// Before a seek: waits for the thread, and drops the fifo's copies and what was read of the next group.
void forget_read_gops(mpegInInfo& info);

Status create_gop_reader(mpegInInfo& info);
/// Harmless when there is none, or a part of one.
void destroy_gop_reader(mpegInInfo& info);
/// Returns once the read-ahead thread is idle; only then may the video reader and both slots be touched.
void wait_for_read_ahead(mpegInInfo& info, uint32_t sleep_milliseconds = 1);
/// The slot that the thread is filling now; -1 none.
int slot_under_read(const mpegInInfo& info);

void select_video_functions_sr(mpegInInfo& info);
/// The operations of a raw AVC reader, which hands out coded pictures.
void select_video_functions_avc_sr_raw(mpegInInfo& info);
Status build_video_index_sr(mpegInInfo& info);
/// The next coded picture in decode order, published in the coded-frame fields; kEnd after the last.
Status next_coded_frame(mpegInInfo& info);

// The codec readers behind read_gop. Each leaves raw entries that read_gop completes.
Status read_gop_mpeg2(mpegInInfo& info, gop_record& record);
Status read_gop_avc(mpegInInfo& info, gop_record& record, int64_t start);
Status read_gop_mpeg2_external(mpegInInfo& info, gop_record& record);
Status read_gop_avc_external(mpegInInfo& info, gop_record& record);
/// AVC: fills the entries of external frames, already in display order, from their NAL units.
Status parse_avc_external_frames(mpegInInfo& info, gop_record& record);

/// Links an entry, taken in decode order, to the anchor before it, and makes an I or P entry the anchor of
/// those that follow: `position` is the entry's place in the record.
void link_to_anchor(gop_record& record, gop_frame_entry& entry, int32_t position, int32_t& previous_anchor);
/// The picture type of an external frame by its flags byte.
uint8_t ext_picture_type(uint8_t flags);

/// Enlarges the data by a quarter, or by `minimum` when that is more; reported on failure.
Status grow_gop_buffer(mpegInInfo& info, gop_record& record, uint32_t minimum);
/// Fills the record's time code from the 32 bits that follow a GOP start code.
void gop_time_code(const mpegInInfo& info, gop_record& record, uint32_t word);

}  // namespace trovix
