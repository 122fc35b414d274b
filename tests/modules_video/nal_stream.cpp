/*
 * Splits an elementary stream into coded pictures by ffprobe's packet list, has ffmpeg decode the
 * same stream for reference, and drives a decoder module over it. Loading yields packets in coded
 * order, with byte ranges and times, beside reference pictures in display order. Feeding sends a
 * packet's time, pushes its bytes and takes out the finished pictures after every push, since the
 * decoder may accept only part of what it is offered. The time is the sole link from a picture
 * that comes out back to the packet that went in.
 */
#include "tests/modules_video/nal_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace trovix::test {

const NalCodecCase kAvcModule = {"avc_vdec", "createDecoderAVC", "getApiDecoderAVC", false};
const NalCodecCase kHevcModule = {"hevc_vdec", "createDecoderHEVC", "getApiDecoderHEVC", true};

namespace {

/// The first byte of the header of the first slice's NAL unit; none when there is no slice.
std::optional<uint8_t> first_slice_header(const Bytes& bytes, size_t begin, size_t end, bool hevc) {
    // The bound keeps the header byte at `at + 3` inside the range, with at least one byte after
    // it.
    for (size_t at = begin; at + 4 < end; ++at) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1) continue;
        // HEVC keeps the type in the six bits above the lowest one, H.264 in the low five: 0x26 is
        // HEVC type 19, 0x65 is H.264 type 5.
        const uint8_t type = hevc ? bytes[at + 3] >> 1 & 0x3F : bytes[at + 3] & 0x1F;
        // HEVC types below 32 are the slice-carrying ones; for H.264 only 1 and 5 count. Parameter
        // sets, SEI and delimiters ahead of the slice are passed over.
        if (hevc ? type < 32 : (type == 1 || type == 5)) return bytes[at + 3];
    }
    return std::nullopt;
}

// Times and sizes come from the transport stream, but the offsets are running sums that index
// `stream`: sizes 1000 and 300 give offsets 0 and 1000. This holds only while both carry the same
// bytes in the same order, so the sum must end exactly at the stream's size.
std::vector<CodedPacket> packets_of(const std::string& transport, const Bytes& stream, bool hevc) {
    const Bytes listing = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts,size,flags "
        "-of compact=p=0:nk=1 '" +
        transport + "'");
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::vector<CodedPacket> packets;
    size_t offset = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string pts, size, flags;
        // The fields are read in the order pts, size, flags. A packet without a number for its
        // time or size makes the conversions below throw.
        std::getline(fields, pts, '|');
        std::getline(fields, size, '|');
        std::getline(fields, flags, '|');
        CodedPacket& packet = packets.emplace_back();
        packet.offset = offset;
        packet.size = std::stoul(size);
        packet.pts = std::stoll(pts);
        packet.key = flags.find('K') != std::string::npos;
        offset += packet.size;
        // Must come before the slice search, which would otherwise read past the end of the
        // stream.
        if (offset > stream.size())
            throw std::runtime_error("the packets of " + transport + " outrun its stream");
        const auto header = first_slice_header(stream, packet.offset, offset, hevc);
        // 0xFF stands for no slice; it can't be mistaken for a type, because the masks let through
        // 63 at most.
        packet.first_slice_type = !header ? 0xFF : hevc ? *header >> 1 & 0x3F : *header & 0x1F;
        // Bits 5 and 6 of the H.264 header, so 0x65 gives 3. HEVC has no such field and keeps 0.
        packet.first_slice_ref_idc = header && !hevc ? *header >> 5 & 3 : 0;
    }
    if (offset != stream.size())
        throw std::runtime_error("the packets of " + transport + " are not its stream");
    return packets;
}

/// Hands out every picture that is waiting; answers the status that ended it.
uint32_t collect(const Decoder& decoder, std::vector<OutPicture>& pictures, bool passing) {
    // Each status query that reports output moves on to another picture, so its records and
    // samples have to be fetched before the loop asks again.
    for (;;) {
        const uint32_t status = decoder.status();
        if (!(status & DECODER_OUTPUT_READY)) return status;
        // Added before anything is fetched, so a missing record fails the test but doesn't change
        // the number of pictures.
        OutPicture& picture = pictures.emplace_back();
        picture.status = status;
        if (const auto record = decoder.record<video_picture_record>(DECODER_FRAME_INFO)) {
            picture.record = *record;
        } else {
            ADD_FAILURE() << "no picture record";
        }
        if (const auto time = decoder.record<decoder_time>(VIDEO_GET_PICTURE_TIME)) {
            picture.time = *time;
        } else {
            ADD_FAILURE() << "no picture time";
        }
        picture.sequence = decoder.record<video_sequence_record>(VIDEO_GET_SEQUENCE);
        if (!picture.sequence) {
            // Only a picture cut from before any sequence may come without one.
            EXPECT_FALSE(picture.valid()) << "a valid picture without a sequence record";
            continue;
        }
        // Sized by the sequence record read for this very picture, so a change of size within the
        // stream is followed.
        picture.picture.allocate(picture.sequence->horizontal_size, picture.sequence->vertical_size);
        frame_desc frame = picture.picture.describe();
        const bool copied = decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame) == 0;
        // Under a pass-over hint a refused copy is accepted even for a valid picture, but a copy
        // that succeeds still requires the valid bit.
        EXPECT_TRUE(copied == picture.valid() || (passing && !copied))
            << "a picture copies when and only when it is valid";
        picture.copied = picture.written = copied;
    }
}

}  // namespace

// The rank of the packet's time among all packets: with times 0, 3, 1, 2 in coded order, packet 1
// is shown at index 3. Packets with equal times would share an index; a packet number out of range
// throws.
size_t NalStream::display_index(size_t packet) const {
    const int64_t pts = packets.at(packet).pts;
    return static_cast<size_t>(std::count_if(packets.begin(), packets.end(),
                                             [&](const CodedPacket& other) { return other.pts < pts; }));
}

NalStream load_nal_stream(const std::string& name, const std::string& transport, bool hevc) {
    NalStream stream;
    stream.path = fixture(name);
    stream.bytes = read_file(stream.path);
    stream.packets = packets_of(fixture(transport), stream.bytes, hevc);
    const auto fields = ffprobe_stream(stream.path, "v:0");
    stream.width = static_cast<uint32_t>(std::stoul(fields.at("width")));
    stream.height = static_cast<uint32_t>(std::stoul(fields.at("height")));
    // The window that the stream names, to the sample, as the decoder gives it; converted as the decoder
    // converts what is not 8-bit 4:2:0.
    const Bytes all =
        output_of("ffmpeg -nostdin -v fatal -flags unaligned -i '" + stream.path +
                  "' -sws_flags bicubic+accurate_rnd+bitexact -fps_mode passthrough -f rawvideo "
                  "-pix_fmt yuv420p -");
    Planes420 one;
    one.allocate(stream.width, stream.height);
    const size_t size = one.bytes.size();
    // Takes whole pictures only; a remainder is reported by the modulus check after the loop.
    for (size_t at = 0; at + size <= all.size(); at += size) {
        one.bytes.assign(all.begin() + static_cast<ptrdiff_t>(at),
                         all.begin() + static_cast<ptrdiff_t>(at + size));
        stream.reference.push_back(one);
    }
    EXPECT_EQ(all.size() % size, 0u);
    EXPECT_EQ(stream.reference.size(), stream.packets.size()) << "ffmpeg decodes every picture of " << name;
    return stream;
}

// The library has to be loaded before its entry can be looked up. A missing entry throws, so a
// constructed module always has a creation function.
NalModule::NalModule(const NalCodecCase& codec) : module_(codec.module) {
    create_ = reinterpret_cast<create_decoder_fn>(module_.entry(codec.create_entry));
    if (!create_) throw std::runtime_error(std::string("no ") + codec.create_entry);
}

Decoder NalModule::create(const void* settings) const {
    bufstream* stream = create_(nullptr, 0, settings);
    if (!stream) throw std::runtime_error("the decoder module made no decoder");
    return Decoder(stream);
}

// True for packets 1, 5, 9 and so on, counted from the start of the stream and not from the packet
// where feeding begins.
bool decode_only_mark(size_t packet) { return packet % 4 == 1; }

std::vector<NalPicture> feed_stream(const Decoder& decoder, const NalStream& stream,
                                    const FeedSettings& settings) {
    // The reset lets one decoder be fed several times; the pass-over hint has to follow it.
    EXPECT_EQ(decoder.command(DECODER_RESET), 0u);
    const bool passing = settings.pass_over > 0;
    if (passing) {
        EXPECT_EQ(decoder.command(VIDEO_HINT_PASS_OVER, settings.pass_over), 0u);
    }
    std::mt19937 random(settings.chunk_seed);
    std::vector<OutPicture> pictures;
    const size_t step = settings.paired_chunks ? 2 : 1;
    for (size_t index = settings.first_packet; index < stream.packets.size(); index += step) {
        const CodedPacket& packet = stream.packets[index];
        // Packets lie end to end, so a pair is one unbroken range. An odd last packet goes alone.
        const size_t end = index + 1 < stream.packets.size() && step == 2
                               ? stream.packets[index + 1].offset + stream.packets[index + 1].size
                               : packet.offset + packet.size;
        // With paired chunks the second packet's own time and mark are never sent.
        const decoder_time time{.time = packet.pts, .first_value = decode_only_mark(index)};
        EXPECT_EQ(decoder.command(DECODER_SET_TIME, 0, const_cast<decoder_time*>(&time), sizeof time), 0u);
        size_t at = packet.offset;
        while (at < end) {
            // A piece never crosses the end of the chunk, so no byte of the next one goes out
            // under this time.
            const size_t piece =
                settings.chunk_seed == 0
                    ? end - at
                    : std::min(end - at, std::uniform_int_distribution<size_t>(1, 4096)(random));
            const size_t piece_end = at + piece;
            // The decoder may take less than the piece; collecting its pictures lets it take the
            // rest. The loop ends only if it keeps accepting bytes.
            while (at < piece_end) {
                if (settings.paired_chunks) {
                    EXPECT_EQ(
                        decoder.command(DECODER_SET_TIME, 0, const_cast<decoder_time*>(&time), sizeof time),
                        0u);
                }
                at += decoder.copy(stream.bytes.data() + at, piece_end - at);
                collect(decoder, pictures, passing);
            }
        }
    }
    decoder.end_input();
    const uint32_t last = collect(decoder, pictures, passing);
    EXPECT_NE(last & VIDEO_STATUS_DRAINED, 0u)
        << "every status query after the end brings a picture until none is left";
    EXPECT_EQ(decoder.end_input(), 0u) << "a further end of input brings nothing";

    std::vector<NalPicture> found;
    for (OutPicture& picture : pictures) {
        NalPicture& out = found.emplace_back();
        out.out = std::move(picture);
        // The search starts at the first packet fed, so a time from before the restart leaves
        // `packet` empty. Were two packets to share a time, the later would win.
        for (size_t index = settings.first_packet; index < stream.packets.size(); ++index) {
            if (stream.packets[index].pts == out.out.time.time) out.packet = index;
        }
    }
    return found;
}

}  // namespace trovix::test
