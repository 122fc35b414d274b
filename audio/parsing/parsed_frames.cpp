// The feed of the parser manager from the audio reader, and the queue of the access units it cuts.
#include "audio/audio_state.h"
#include "audio/parsing/parsed_audio.h"

namespace trovix {
namespace {

constexpr uint32_t kRingCapacity = 0x80000;
// Limits a single run and is also kept free by every push, so at most 524288 - 16484 = 507804
// bytes are stored at a time.
constexpr uint32_t kRingReserve = 16484;

/// A seek of the reader: the bytes fed so far, and what was cut of them, no longer continue.
void forget_fed_bytes(ParsedAudio& parsed) {
    // The manager's stream position and bytes_sent must return to 0 together, because a push is
    // refused unless its position continues the stored bytes.
    if (parsed.parser_manager) parsed.parser_manager->parser_manager_reset_all();
    parsed.access_unit_fifo.clear();
    parsed.bytes_sent = 0;
    parsed.timed_chunk = 0;
}

uint32_t parsed_stream_code(const mpegInInfo& info) {
    return info.audio_type == AUDIO_DTS ? uint32_t{kParsedDts} : 0;
}

}  // namespace

// Needs the manager to exist already. The bytes stay with the reader until a push has accepted
// them, so a failure leaves bytes_sent and the reader where they were.
Status feed_parser_manager(mpegInInfo& info) {
    ParsedAudio& parsed = audio_of(info).parsed;
    ParserManager& manager = *parsed.parser_manager;
    stream_reader& reader = audio_reader_of(info);
    const ByteSpan bytes = reader.refill_stream_buffer();
    if (bytes.empty()) return reader.error ? kFailed : kEnd;
    parser_packet_info run;
    run.byte_count = static_cast<uint32_t>(std::min<size_t>(bytes.size(), manager.ring_reserve()));
    run.stream_position = parsed.bytes_sent;
    run.file_offset = static_cast<uint64_t>(std::max<int64_t>(reader.byte_position(), 0));
    run.packet_position = static_cast<uint64_t>(std::max<int64_t>(reader.packet_position(), 0));
    // Only the first run of a chunk carries its time stamp. If the reader offers a chunk of 40000
    // bytes, it goes in as runs of 16484, 16484 and 7032, and the last two have no time.
    if (reader.chunk_serial() != parsed.timed_chunk) {
        parsed.timed_chunk = reader.chunk_serial();
        run.packet_start = true;
        if (reader.packet().time >= 0) {
            run.has_pts = true;
            run.pts = reader.packet().time;
        }
    }
    if (manager.parser_manager_push(run, bytes) == 0) {
        info.context->host.warn("Buffer overflowing: flushing parser manager buffer...");
        // The reset moves the manager's position past all it had stored, which is where this run
        // begins, so the same run can be pushed again and bytes_sent goes on unchanged. The queued
        // units must go too: their bytes are no longer in the ring.
        manager.parser_manager_reset();
        parsed.access_unit_fifo.clear();
        if (manager.parser_manager_push(run, bytes) == 0) {
            return info.context->host.fail("Unable to send bytes to parser manager");
        }
    }
    parsed.bytes_sent += run.byte_count;
    reader.skip_bytes(run.byte_count);
    return kOk;
}

Status get_next_audio_frame_mp2_init(mpegInInfo& info) {
    ParsedAudio& parsed = audio_of(info).parsed;
    stream_reader& reader = audio_reader_of(info);
    if (parsed.parser_manager && reader.on_seek) return kOk;
    mpegInInfo* instance = &info;
    // The hook looks the audio state up at each seek instead of keeping a reference to it, and
    // does nothing when that state is gone.
    reader.on_seek = [instance](bool) {
        if (instance->context && instance->context->audio) forget_fed_bytes(instance->context->audio->parsed);
    };
    if (parsed.parser_manager) {
        // The reader was opened again, as a fast re-open does: what was fed before is of no use.
        forget_fed_bytes(parsed);
        return kOk;
    }
    const uint32_t code = parsed_stream_code(info);
    if (code == 0) return info.context->host.fail("get_next_audio_frame_mp2, invalid audio type for parsing");
    parsed.access_unit_fifo.clear();
    parsed.event_subscriber = std::make_unique<CEventSubscriber>(parsed);
    parsed.parser_manager =
        std::make_unique<ParserManager>(kRingCapacity, kRingReserve, parsed.event_subscriber.get(), code);
    parsed.bytes_sent = 0;
    parsed.timed_chunk = 0;
    ParserManager& manager = *parsed.parser_manager;
    // Each turn adds one run and tries again over everything stored so far. The turn that succeeds
    // also cuts the frames in those bytes, so units may already be queued on return.
    while (!manager.parser_manager_is_detected()) {
        const Status fed = feed_parser_manager(info);
        if (fed == kFailed) return kFailed;
        if (fed == kEnd) {
            manager.parser_manager_flush();
            break;
        }
        manager.parser_manager_detect();
    }
    if (!manager.parser_manager_is_detected()) {
        return info.context->host.fail("get_next_audio_frame_mp2, unable to initialize parser manager");
    }
    return kOk;
}

Status fill_dts_frame_list(mpegInInfo& info) {
    if (get_next_audio_frame_mp2_init(info) != kOk) return kFailed;
    ParsedAudio& parsed = audio_of(info).parsed;
    ParserManager& manager = *parsed.parser_manager;
    stream_reader& reader = audio_reader_of(info);
    // A unit is normally queued only once the header after it has been parsed, so one frame can
    // take several feeds. At the end of the data the flush may still queue the last one, which is
    // why the queue is looked at again after the loop.
    while (parsed.access_unit_fifo.empty()) {
        if (reader.error) return kFailed;
        const Status fed = feed_parser_manager(info);
        if (fed == kFailed) return kFailed;
        if (fed == kEnd) {
            manager.parser_manager_flush();
            break;
        }
        // Every frame that the bytes complete is cut before more are fed.
        while (!manager.parser_manager_process()) {
        }
    }
    if (!parsed.access_unit_fifo.empty()) return kOk;
    return reader.error ? kFailed : kEnd;
}

}  // namespace trovix
