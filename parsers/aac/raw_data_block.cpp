/*
 * Steps through an AAC block one element id at a time and reads each element just far enough to
 * land on the next id. Parse drives ParseElement and notes the id of each element that came
 * through, and ParseFill uses that id to tell whether a fill payload can be SBR and for which kind
 * of element. The reader's position is the state they share: an element read one bit short or long
 * would make every later id meaningless.
 */
#include "parsers/aac/raw_data_block.h"

#include <array>

#include "parsers/aac/individual_channel_stream.h"

namespace trovix::SPL_AAC {
namespace {

constexpr uint32_t kIdBits = 3;
/// An SBR payload in a fill element of 128 bytes or more is not one.
constexpr uint32_t kSbrPayloadLimit = 128;

/// data_stream_element() after its id.
void skip_data_stream(SPL::BitstreamReader& reader) {
    reader.SkipBits(4);  // element_instance_tag
    const bool byte_aligned = reader.ReadBit();
    uint32_t count = reader.ReadBits(8);
    // The escape byte adds to the 255: an escape of 45 gives 300 bytes, and 510 is the most.
    if (count == 255) count += reader.ReadBits(8);  // esc_count
    if (byte_aligned) reader.ByteAlign();
    reader.SkipBits(uint64_t{count} * 8);
}

}  // namespace

bool AACRaw::Parse(SPL::BitstreamReader& reader, uint32_t profile, uint8_t sampling_frequency_index) {
    Reset();
    sample_rate = GetSamplingFrequency(sampling_frequency_index);
    if (sample_rate == 0) return SetInvalid();
    const auto audio_object_type = static_cast<uint8_t>(profile + 1);
    // Otherwise a fill element that opens this block would be paired with the last channel element
    // of the block before.
    previous_id_ = ID_END;
    channels = 0;

    // An END that fills the block's last three bits is read too.
    while (reader.GetBitsLeft() >= int64_t{kIdBits}) {
        const uint32_t id = reader.ReadBits(kIdBits);
        if (id == ID_END) break;
        if (!ParseElement(reader, id, audio_object_type, sampling_frequency_index)) {
            // A value read past the end of the data is not one of the stream's.
            return reader.HasError() ? SetValid() : SetInvalid();
        }
        // Set after the element, since ParseFill needs the id before its own. A second fill
        // element in a row finds ID_FIL here and is skipped.
        previous_id_ = id;
        if (id == ID_SCE || id == ID_LFE) channels += 1;
        if (id == ID_CPE) channels += 2;
    }
    return SetValid();
}

bool AACRaw::ParseElement(SPL::BitstreamReader& reader, uint32_t id, uint8_t audio_object_type,
                          uint8_t sampling_index) {
    switch (id) {
        case ID_SCE:
        case ID_LFE: {
            reader.SkipBits(4);  // element_instance_tag
            AACChannelStream channel(audio_object_type, sampling_index,
                                     id == ID_SCE ? ChannelRole::kSingle : ChannelRole::kLfe);
            return channel.ParseIndividualChannelStream(reader, false);
        }
        case ID_CPE: return ParseChannelPair(reader, audio_object_type, sampling_index);
        case ID_DSE: skip_data_stream(reader); break;
        case ID_PCE: pce.Parse(reader, 0); break;
        case ID_FIL: ParseFill(reader); break;
        default: return false;  // ID_CCE: coupling channel elements are not supported.
    }
    return !reader.HasError();
}

bool AACRaw::ParseChannelPair(SPL::BitstreamReader& reader, uint8_t audio_object_type,
                              uint8_t sampling_index) {
    reader.SkipBits(4);  // element_instance_tag
    AACChannelStream first(audio_object_type, sampling_index, ChannelRole::kFirstOfPair);
    AACChannelStream second(audio_object_type, sampling_index, ChannelRole::kSecondOfPair);
    const bool common_window = reader.ReadBit();
    if (common_window) {
        // The window info stands in the stream once for both channels, so the second channel is
        // handed over with it.
        if (!first.ParseIcsInfo(reader, &second)) return false;
        const uint32_t ms_mask_present = reader.ReadBits(2);
        // 3 is reserved; 2 turns all bands on without sending flags, so only 1 has bits to skip.
        if (ms_mask_present == 3) return false;
        if (ms_mask_present == 1)
            reader.SkipBits(uint32_t{first.num_window_groups()} * first.max_sfb());  // ms_used
    }
    return first.ParseIndividualChannelStream(reader, common_window) &&
           second.ParseIndividualChannelStream(reader, common_window);
}

void AACRaw::ParseFill(SPL::BitstreamReader& reader) {
    uint32_t count = reader.ReadBits(4);
    // With the escape the count is 14 plus the second byte: 15 and 20 give 34.
    if (count == 15) count += reader.ReadBits(8) - 1;  // esc_count
    // An empty element has no extension_type, and `count * 8 - 4` below would wrap.
    if (count == 0) return;

    const uint32_t extension_type = reader.ReadBits(4);
    const bool after_channels = previous_id_ == ID_SCE || previous_id_ == ID_CPE;
    const bool is_sbr = extension_type == EXT_SBR_DATA || extension_type == EXT_SBR_DATA_CRC;
    // The limit also keeps `count` within `payload`.
    if (!after_channels || !is_sbr || count >= kSbrPayloadLimit || reader.HasError()) {
        // The count includes the four bits of extension_type: 10 bytes leave 76 bits.
        reader.SkipBits(uint64_t{count} * 8 - 4);
        return;
    }

    // The payload's first byte holds the four bits after extension_type, at its low end.
    std::array<uint8_t, kSbrPayloadLimit> payload;
    payload[0] = static_cast<uint8_t>(reader.ReadBits(4));
    for (uint32_t i = 1; i < count; ++i) payload[i] = static_cast<uint8_t>(reader.ReadBits(8));
    if (reader.HasError()) return;
    sbr_present = 1;
    const SbrElement element = previous_id_ == ID_CPE ? SbrElement::kChannelPair : SbrElement::kSingleChannel;
    // The result is dropped, so sbr_present tells of a complete payload, not of a usable one. Just
    // the first `count` bytes have been written.
    ParseSbrExtension(sbr, ByteSpan(payload).first(count), element, static_cast<uint8_t>(extension_type),
                      2 * sample_rate);
    if (sbr.ps_found) ps_present = 1;
}

}  // namespace trovix::SPL_AAC
