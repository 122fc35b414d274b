// Runs the input through every AAC header, configuration, raw data block walk, detector and parser processor.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "parsers/aac/loas_parser.h"
#include "parsers/aac/stream_descriptor.h"

namespace trovix {
namespace {

using namespace SPL_AAC;

/// Pushes the data in pieces of a size taken from its first byte, keeping what each push leaves.
template <class Processor>
void push_in_pieces(ByteSpan data) {
    struct Listener : SPL::BaseNotify {
        void Notify(SPL::StreamStateHelper* source) override { source->GetCurrentEvent()->GetPosition(); }
    } listener;
    Processor processor;
    processor.GetStream().AddListener(&listener);
    const size_t piece = data.empty() ? 1 : data[0] % 200 + 1;
    std::vector<uint8_t> pending;
    int64_t position = 0;
    for (size_t at = 0; at < data.size(); at += piece) {
        const ByteSpan next = data.subspan(at, std::min(piece, data.size() - at));
        pending.insert(pending.end(), next.begin(), next.end());
        processor.Push(position, pending);
        const auto consumed = static_cast<size_t>(processor.GetConsumed());
        pending.erase(pending.begin(),
                      pending.begin() + static_cast<ptrdiff_t>(std::min(consumed, pending.size())));
        position += static_cast<int64_t>(consumed);
    }
}

void fuzz_adts(ByteSpan data) {
    AACHdr header;
    header.Parse(data);
    header.Parse(data, true);
    for (const bool strict : {false, true}) AACStreamDescriptor().DetectADTS(data, strict);
    push_in_pieces<AACParserProcessor>(data);
}

void fuzz_loas(ByteSpan data) {
    for (const bool strict : {false, true}) AACStreamDescriptor().DetectLOAS(data, strict);
    LOASAudioSyncStreamHdr header;  // Kept, so that frames may use the configuration of one before.
    for (size_t at = 0; at < data.size(); at += 16) header.Parse(data.subspan(at));
    push_in_pieces<LOASParserProcessor>(data);
}

void fuzz_configurations(ByteSpan data) {
    AACAudioSpecificConfig().ParseBytes(data);
    AACLATMStreamMuxConfig mux;
    mux.ParseBytes(data);
    AACPayloadLengthInfo().ParseBytes(data, mux);
    if (data.empty()) return;
    for (const uint8_t object_type : {2, 6, 17, 20, 22, 23}) {
        AACGASpecificConfig().ParseBytes(data.subspan(1), data[0] % 8, object_type);
    }
    SPL::BitstreamReader reader(data);
    AACProgramConfigElement().Parse(reader, data[0] % 8);
}

/// The first byte chooses the profile and sampling frequency index; the rest is the raw data block.
void fuzz_raw_data_block(ByteSpan data) {
    if (data.empty()) return;
    AACRaw raw;
    for (int block = 0; block < 2; ++block) {  // The second walk starts from the SBR state of the first.
        SPL::BitstreamReader reader(data.subspan(1));
        raw.Parse(reader, data[0] >> 6, data[0] & 0x0F);
    }
}

/// The first byte chooses the element, the extension type and the rate; the rest is the SBR payload.
void fuzz_sbr(ByteSpan data) {
    if (data.empty()) return;
    constexpr uint32_t kRates[] = {16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000, 14700};
    const SbrElement element = data[0] & 1 ? SbrElement::kChannelPair : SbrElement::kSingleChannel;
    const uint8_t type = data[0] & 2 ? EXT_SBR_DATA_CRC : EXT_SBR_DATA;
    AACSbrState state;
    for (int payload = 0; payload < 2; ++payload) {
        ParseSbrExtension(state, data.subspan(1), element, type, kRates[(data[0] >> 2) % std::size(kRates)]);
    }
    SPL::BitstreamReader reader(data.subspan(1));
    SbrHeader header;
    header.Read(reader);
    SbrFrequencyBands bands;
    ComputeSbrTables(header, kRates[(data[0] >> 2) % std::size(kRates)], bands);
}

struct Format {
    std::string_view name;
    void (*run)(ByteSpan);
};
constexpr Format kFormats[] = {{"adts", fuzz_adts},
                               {"loas", fuzz_loas},
                               {"configurations", fuzz_configurations},
                               {"raw", fuzz_raw_data_block},
                               {"sbr", fuzz_sbr}};

}  // namespace
}  // namespace trovix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const only = std::getenv("TROVIX_FUZZ_FORMAT");
    for (const trovix::Format& format : trovix::kFormats) {
        if (!only || format.name == only) format.run({data, size});
    }
    return 0;
}
