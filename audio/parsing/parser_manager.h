// Cuts an audio byte stream into access units with the stream parser library. The importer feeds it the
// payload of the audio packets with their times and places; it keeps the bytes until each access unit is
// copied out or dropped, detects the format, drives the parser processor over what is new, and its event
// consumer describes each access unit in an `au_struct`, which the subscriber queues.
#pragma once

#include <memory>
#include <vector>

#include "audio/parsing/event_consumers.h"
#include "parsers/base/parser_processor.h"

namespace trovix {

/// A run of bytes as the feed hands it over.
struct parser_packet_info {
    int64_t pts = -1;
    uint32_t byte_count = 0;
    bool packet_start = false;
    bool has_pts = false;
    uint64_t stream_position = 0;  ///< Must continue the bytes stored.
    uint64_t file_offset = 0;
    uint64_t packet_position = 0;
};

/// The components' stream type codes that the manager is asked to detect.
enum ParsedStreamCode : uint32_t { kParsedDts = 172 };

class ParserManager {
public:
    ParserManager(uint32_t capacity, uint32_t reserve, CEventSubscriber* subscriber, uint32_t code);
    ~ParserManager();
    ParserManager(const ParserManager&) = delete;
    ParserManager& operator=(const ParserManager&) = delete;

    /// Takes the run whole, or nothing (0) when it does not fit or does not continue the stored bytes.
    uint32_t parser_manager_push(const parser_packet_info& packet, ByteSpan source);
    /// True while the format is not detected.
    bool parser_manager_detect();
    bool parser_manager_is_detected() const { return consumer_ != nullptr; }
    /// True when the processor took nothing: it needs more data.
    bool parser_manager_process();
    /// The end of the data: the last access unit is closed where the bytes end.
    void parser_manager_flush();
    /// Forgets the bytes stored and the frame in progress; the lists of places stay.
    void parser_manager_reset();
    /// For a seek: everything, the stream positions start again at 0.
    void parser_manager_reset_all();

    /// Drop or copy out bytes at the read side; true on refusal.
    bool ring_skip(uint32_t count);
    bool ring_copy_out(uint8_t* destination, uint32_t count);
    uint32_t ring_reserve() const { return reserve_; }
    uint32_t ring_fill() const { return static_cast<uint32_t>(write_ - read_); }
    const init_struct& detected_format() const { return format_; }

private:
    ByteSpan unprocessed() const { return ByteSpan(buffer_.data() + processed_, write_ - processed_); }
    bool detect_dts(ByteSpan run);
    void start_processing(std::unique_ptr<SPL::ParserProcessorBase> processor,
                          std::unique_ptr<trovix_CEventConsumerBase> consumer);
    void discard(size_t count);

    uint32_t reserve_;
    uint32_t capacity_;
    /// Bytes live in [read_, write_); the processor has had those before processed_.
    size_t read_ = 0;
    size_t write_ = 0;
    size_t processed_ = 0;
    std::vector<uint8_t> buffer_;
    uint64_t read_position_ = 0;  ///< The stream position of read_.
    std::unique_ptr<SPL::ParserProcessorBase> processor_;
    std::unique_ptr<trovix_CEventConsumerBase> consumer_;
    std::deque<PtsMark> pts_list_;
    std::deque<PositionMark> position_list_;
    CEventSubscriber* subscriber_;
    uint64_t processed_position_ = 0;
    uint32_t code_;
    init_struct format_{};
};

}  // namespace trovix
