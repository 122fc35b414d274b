// Runs the input through the headers, the detectors and the parser processors of every audio format of the
// parser library, or of the one that the environment variable TROVIX_FUZZ_FORMAT names.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "parsers/ac3/stream_descriptor.h"
#include "parsers/base/parser_processor.h"
#include "parsers/dts/core_descriptor.h"
#include "parsers/dts/hd_descriptor.h"
#include "parsers/mpa/stream_descriptor.h"

namespace trovix {
namespace {

using Bytes = std::vector<uint8_t>;

/// Reads every header that a stream reports, as the listeners of audio access do.
template <class Header>
class Listener : public SPL::BaseNotify {
public:
    void Notify(SPL::StreamStateHelper* source) override {
        if (const auto* event = source->GetCurrentEventOf<Header>()) last = *event->GetPayload();
    }
    Header last;
};

/// Pushes the data in pieces whose size the first byte chooses, as a reader would, and seeks once.
template <class Parser, class Consumer, class Stream, class Header>
void push_in_pieces(ByteSpan data) {
    SPL::ParserProcessor<Parser, Consumer, Stream> processor;
    Listener<Header> listener;
    processor.GetStream().AddListener(&listener);
    const size_t piece = data.empty() ? 1 : size_t{data[0]} * 17 + 1;
    Bytes pending;
    int64_t position = 0;
    for (size_t fed = 0; fed < data.size();) {
        const size_t count = std::min(piece, data.size() - fed);
        pending.insert(pending.end(), data.begin() + static_cast<ptrdiff_t>(fed),
                       data.begin() + static_cast<ptrdiff_t>(fed + count));
        fed += count;
        Bytes block(pending);  // a block of its own, so that the sanitizer sees a read past its end
        processor.Push(position, block, fed == count);
        const auto consumed = static_cast<size_t>(processor.GetConsumed());
        if (consumed > block.size()) __builtin_trap();
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(consumed));
        position += static_cast<int64_t>(consumed);
        if (fed == data.size() / 2) processor.Reset();
    }
}

void fuzz_ac3(ByteSpan data) {
    SPL_AC3::AC3Hdr().Parse(data);
    SPL_AC3::AC3StreamDescriptor found;
    found.Detect(data, true);
    found.Detect(data, false);
    push_in_pieces<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream, SPL_AC3::AC3Hdr>(data);
}

void fuzz_mpa(ByteSpan data) {
    SPL_AES::AESHdr().Parse(data);
    SPL_AES::AESStreamDescriptor found;
    for (const uint32_t mode : {SPL_AES::kLenientAtStart, SPL_AES::kAdjacentRun, SPL_AES::kAdjacentAtStart})
        found.Detect(data, mode);
    push_in_pieces<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream, SPL_AES::AESHdr>(data);
}

void fuzz_dts(ByteSpan data) {
    SPL_DTS::DTSHdr header;
    if (header.Parse(data)) header.GetFrameDuration();
    SPL_DTS::DTSStreamDescriptor found;
    found.Detect(data, true);
    found.Detect(data, false);
    push_in_pieces<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream, SPL_DTS::DTSHdr>(data);
}

/// The checksum of every extension substream header made right, so that the fuzzer gets past it.
Bytes with_substream_checksums(ByteSpan data) {
    Bytes bytes(data.begin(), data.end());
    for (size_t at = 0; at + 10 <= bytes.size(); ++at) {
        if (!SPL_DTS::DTSHDSubStreamHeader::IsSyncWord(ByteSpan(bytes).subspan(at))) continue;
        const bool long_sizes = (bytes[at + 5] & 0x20) != 0;
        const uint32_t fields = big_endian<4>(bytes, at + 5);
        const size_t size = (long_sizes ? (fields >> 17 & 0xFFF) : (fields >> 21 & 0xFF)) + 1;
        if (size < 8 || at + size > bytes.size()) continue;
        uint32_t crc = 0xFFFF;
        for (size_t i = at + 5; i < at + size - 2; ++i) {
            crc ^= uint32_t{bytes[i]} << 8;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
        }
        bytes[at + size - 2] = static_cast<uint8_t>(crc >> 8);
        bytes[at + size - 1] = static_cast<uint8_t>(crc);
    }
    return bytes;
}

void fuzz_dtshd(ByteSpan input) {
    const Bytes data = with_substream_checksums(input);
    SPL_DTS::DTSHDSubStreamHeader().Parse(data);
    SPL_DTS::DTSHDFrame frame;
    frame.Parse(data);
    frame.GetBitsPerSample();
    frame.GetBitRate();
    frame.GetFrameDuration();
    frame.GetSampleRate();
    frame.GetChannelCount();
    SPL_DTS::DTSHDStreamDescriptor found;
    found.Detect(data, true);
    found.Detect(data, false);
    push_in_pieces<SPL_DTS::DTSHDParser, SPL_DTS::DTSHDParserConsumer, SPL_DTS::DTSHDStream,
                   SPL_DTS::DTSHDFrame>(data);
}

struct Format {
    std::string_view name;
    void (*run)(ByteSpan);
};
constexpr Format kFormats[] = {
    {"ac3", fuzz_ac3}, {"mpa", fuzz_mpa}, {"dts", fuzz_dts}, {"dtshd", fuzz_dtshd}};

}  // namespace
}  // namespace trovix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const only = std::getenv("TROVIX_FUZZ_FORMAT");
    for (const trovix::Format& format : trovix::kFormats) {
        if (!only || format.name == only) format.run({data, size});
    }
    return 0;
}
