// The steps of feeding and polling a video decoder that every codec's operations share.
#pragma once

#include <trovix/importer_info.h>

#include "platform/io/bytes.h"
#include "video/decode/video_decoder.h"

namespace trovix {

/// The bytes of the video reader to push next; on entering a chunk that has a time, that time goes to the
/// decoder first. Empty at the end of the data.
ByteSpan bytes_to_feed(mpegInInfo& info);
/// Passes the bytes that the decoder took; fails, reporting "Could not advance video pointer in " and the
/// operation's name, when the reader cannot.
Status advance_fed_bytes(mpegInInfo& info, size_t taken, const char* operation);

/// Hands out the decoder's record for an information code; null when it has none.
template <class Record>
const Record* fetch_record(bufstream& decoder, uint32_t code) {
    const void* record = nullptr;
    if (decoder.auxinfo(&decoder, 0, code, &record, sizeof record) != 0) return nullptr;
    return static_cast<const Record*>(record);
}

/// Follows the sequence and GOP records that a status word announces. kFailed for a sequence that cannot be
/// followed.
Status follow_status_records(mpegInInfo& info, uint32_t status);
/// Fetches the record of the picture that came out into the instance and sets `picture_time`.
void take_picture_record(mpegInInfo& info);

/// Calls the host's decoder hook, when it has one; false when the hook refuses.
bool call_decoder_hook(mpegInInfo& info, int32_t created);
/// Sends the option word, and the pictures that a seek may leave undecoded.
void send_decoder_options(mpegInInfo& info);
/// Positions the reader on the next start code that matches, and sends the time of its chunk.
void sync_decoder_input(mpegInInfo& info, uint32_t mask, uint32_t value);

/// Copies the picture that came out into the host's frame; on a failure the frame is blanked and the
/// picture marked as substituted.
void copy_picture_to_host(mpegInInfo& info);
/// Blanks the host's frame and hands it to the decoder as the picture that is not ready.
void pass_blank_to_host(mpegInInfo& info);

}  // namespace trovix
