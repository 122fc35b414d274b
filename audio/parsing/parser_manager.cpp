/*
 * Stores the pushed bytes in one linear buffer, marked by read_, processed_ and write_, and runs
 * the parser over the part not yet processed. Detection builds a processor and a consumer and
 * chains them to the subscriber. Their events arrive while the processor is being fed, so the read
 * side can move during that call. Stream positions tie it together: read_position_ always belongs
 * to read_, and each push must continue at the position of write_.
 */
#include "audio/parsing/parser_manager.h"

#include <algorithm>
#include <cstring>

#include "parsers/dts/core_descriptor.h"
#include "parsers/dts/hd_descriptor.h"

namespace trovix {
namespace {

using DTSParserProcessor =
    SPL::ParserProcessor<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream>;
using DTSHDParserProcessor =
    SPL::ParserProcessor<SPL_DTS::DTSHDParser, SPL_DTS::DTSHDParserConsumer, SPL_DTS::DTSHDStream>;

/// Samples per DTS core frame: NBLKS + 1 blocks of 32 (ETSI TS 102 114, 5.3.1).
uint32_t dts_samples_per_frame(const SPL_DTS::DTSHdr& core) { return (uint32_t{core.NBLKS} + 1) * 32; }

}  // namespace

ParserManager::ParserManager(uint32_t capacity, uint32_t reserve, CEventSubscriber* subscriber, uint32_t code)
    : reserve_(reserve), capacity_(capacity), buffer_(capacity), subscriber_(subscriber), code_(code) {}

ParserManager::~ParserManager() {
    // The processor's stream holds the consumer as a listener: it goes first.
    processor_.reset();
    consumer_.reset();
}

uint32_t ParserManager::parser_manager_push(const parser_packet_info& packet, ByteSpan source) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(packet.byte_count, source.size()));
    if (packet.stream_position != read_position_ + ring_fill()) return 0;
    // The unsigned subtraction cannot wrap as long as the reserve is no larger than the capacity,
    // because this same check keeps the fill within their difference.
    if (count > capacity_ - reserve_ - ring_fill()) return 0;
    if (write_ + count > capacity_) {
        // Move what is stored to the front, so that the run and every access unit stay in one piece.
        const size_t stored = write_ - read_;
        // With read_ at 400000, write_ at 520000 and a run of 10000 bytes, the 120000 stored bytes
        // move to 0 and the run follows them. read_position_ stays, as the first byte is still the
        // same one.
        std::memmove(buffer_.data(), buffer_.data() + read_, stored);
        processed_ -= read_;
        read_ = 0;
        write_ = stored;
    }
    std::memcpy(buffer_.data() + write_, source.data(), count);
    // Marks are added only for an accepted run, so a refused run that is pushed again does not
    // leave them twice.
    const auto position = static_cast<int64_t>(packet.stream_position);
    if (packet.has_pts) pts_list_.push_back({position, packet.pts});
    position_list_.push_back(
        {position, static_cast<int64_t>(packet.file_offset), static_cast<int64_t>(packet.packet_position)});
    write_ += count;
    return count;
}

void ParserManager::start_processing(std::unique_ptr<SPL::ParserProcessorBase> processor,
                                     std::unique_ptr<trovix_CEventConsumerBase> consumer) {
    processor_ = std::move(processor);
    consumer_ = std::move(consumer);
    // The chain is complete before the first bytes are processed, so no header event is missed.
    // format_ must be filled by then, since SendInit announces it.
    if (subscriber_) consumer_->AddListener(subscriber_);
    processor_->GetStream().AddListener(consumer_.get());
    consumer_->SendInit(&format_);
    parser_manager_process();
}

bool ParserManager::detect_dts(ByteSpan run) {
    SPL_DTS::DTSStreamDescriptor core;
    if (core.Detect(run, true)) {
        // The low frequency channel is counted on top: 5 channels with LFF set give 6. An NBLKS of
        // 15 gives (15 + 1) * 32 = 512 samples.
        format_.sample_rate = static_cast<uint32_t>(core.header.sampleRate);
        format_.channels = static_cast<uint16_t>(core.header.GetChannelCount() + (core.header.LFF ? 1 : 0));
        format_.samples_per_frame = dts_samples_per_frame(core.header);
        start_processing(std::make_unique<DTSParserProcessor>(),
                         std::make_unique<trovix_CEventConsumerDTS>(pts_list_, position_list_));
        return true;
    }
    SPL_DTS::DTSHDStreamDescriptor hd;
    if (!hd.Detect(run, true)) return false;
    const SPL_DTS::DTSHDFrame& frame = hd.header;
    format_.sample_rate = frame.GetSampleRate();
    format_.channels = frame.GetChannelCount();
    // The block count comes from the core, so an HD frame without a valid core gives 0.
    format_.samples_per_frame = frame.core.IsValid() ? dts_samples_per_frame(frame.core) : 0;
    start_processing(std::make_unique<DTSHDParserProcessor>(),
                     std::make_unique<trovix_CEventConsumerDTS_HD>(pts_list_, position_list_));
    return true;
}

bool ParserManager::parser_manager_detect() {
    if (consumer_) return false;
    const ByteSpan run = unprocessed();
    if (run.empty()) return true;
    format_ = init_struct{};
    format_.stream_type = code_;
    try {
        if (code_ == kParsedDts) return !detect_dts(run);
    } catch (const std::bad_alloc&) {
        // A half-built chain is taken down, since a consumer left behind would count as a detected
        // format.
        processor_.reset();
        consumer_.reset();
    }
    return true;
}

bool ParserManager::parser_manager_process() {
    if (!processor_) return true;
    const ByteSpan run = unprocessed();
    if (run.empty()) return true;
    const uint64_t run_position = read_position_ + (processed_ - read_);
    // The subscriber may drop bytes at the read side meanwhile: what was processed is kept as a position.
    processor_->Push(static_cast<int64_t>(run_position), run);
    const auto consumed = static_cast<uint64_t>(std::max<int64_t>(processor_->GetConsumed(), 0));
    // If the processor takes 600 bytes from position 0 while the subscriber drops 100, read_ and
    // read_position_ have both moved on by 100, and processed_ becomes 100 + (600 - 100) = 600.
    // The maximum keeps it from falling behind the read side when more was dropped than consumed.
    processed_position_ = std::max(run_position + std::min<uint64_t>(consumed, run.size()), read_position_);
    processed_ = read_ + static_cast<size_t>(processed_position_ - read_position_);
    return consumed == 0;
}

void ParserManager::parser_manager_flush() {
    if (!consumer_) {
        parser_manager_reset();
        return;
    }
    parser_manager_process();
    // What the processor left over counts as processed, for no more data will complete it. The
    // bytes stay stored, so the units can still be copied out.
    processed_ = write_;
    processed_position_ = read_position_ + (write_ - read_);
    consumer_->FinishAt(static_cast<int64_t>(processed_position_));
}

void ParserManager::parser_manager_reset() {
    if (processor_) processor_->Reset();
    // The position goes on over the lost bytes: 500 stored from 1000 make the next push start at
    // 1500. ResumeAt has to follow ResetWithHeader, which sets the consumer's start back to 0.
    read_position_ += write_ - read_;
    read_ = write_ = processed_ = 0;
    if (consumer_) {
        consumer_->ResetWithHeader();
        consumer_->ResumeAt(static_cast<int64_t>(read_position_));
    }
}

void ParserManager::parser_manager_reset_all() {
    if (consumer_) consumer_->ResetWithHeader();
    // Cleared here as well because before detection there is no consumer to do it. The processor
    // and consumer are kept, so the format is not detected again.
    pts_list_.clear();
    position_list_.clear();
    processed_position_ = 0;
    if (processor_) processor_->Reset();
    read_ = write_ = processed_ = 0;
    read_position_ = 0;
}

void ParserManager::discard(size_t count) {
    read_ += count;
    read_position_ += count;
    // Bytes dropped before they were processed are never shown to the parser.
    processed_ = std::max(processed_, read_);
}

bool ParserManager::ring_skip(uint32_t count) {
    if (count == 0 || count > ring_fill()) return true;
    discard(count);
    return false;
}

// Takes bytes from the read side without checking which unit they belong to, so units have to be
// copied out or skipped in stream order. A refusal leaves the ring unchanged.
bool ParserManager::ring_copy_out(uint8_t* destination, uint32_t count) {
    if (count == 0 || count > ring_fill() || !destination) return true;
    std::memcpy(destination, buffer_.data() + read_, count);
    discard(count);
    return false;
}

}  // namespace trovix
