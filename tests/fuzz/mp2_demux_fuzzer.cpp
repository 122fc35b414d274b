// Opens the input through the MPEG demuxer's host callbacks, as either family does, and reads, seeks, sleeps
// and indexes every stream.
//
// The first byte chooses: bit 0 the container family, bit 1 its quick open, bit 2 a DVD: the input then
// splits at its middle into an information file (every name ending in "IFO") and the video objects. The
// next eight bytes seed the positions and times of the seeks.
#include <trovix/module/mp2_demux.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/stream/bufstream_handle.h"
#include "tests/fuzz/memory_files.h"

extern "C" {
mpeg_demuxer* mpegDemuxNew(const callback_record*, const mp2_demux_hooks*, const mpeg_demux_settings*);
void mpegDemuxFree(mpeg_demuxer*);
int32_t mpegDemuxOpen(mpeg_demuxer*, uint64_t, const char*);
int32_t mpegDemuxClose(mpeg_demuxer*);
int32_t mpegDemuxGetFileInfo(mpeg_demuxer*, mpeg_file_info*);
int32_t mpegDemuxGetProgramInfo(mpeg_demuxer*, mpeg_program_info*, int32_t);
int32_t mpegDemuxGetStreamInfo(mpeg_demuxer*, mpeg_stream_info*, int32_t, int32_t);
uint32_t mpegDemuxNewParser(mpeg_demuxer*, const mpeg_parser_settings*);
int32_t mpegDemuxFreeParser(mpeg_demuxer*, uint32_t);
int32_t mpegDemuxAddStream(mpeg_demuxer*, uint32_t, const mpeg_stream_settings*);
int32_t mpegDemuxSeek(mpeg_demuxer*, uint32_t, int64_t);
int32_t mpegDemuxPush(mpeg_demuxer*, uint32_t);
int32_t mpegDemuxSleepParser(mpeg_demuxer*, uint32_t);
int32_t mpegDemuxWakeParser(mpeg_demuxer*, uint32_t);
int32_t mpegDemuxCreateIndex(mpeg_demuxer*);
uint32_t mpegDemuxGetIndexCount(mpeg_demuxer*, int32_t, int32_t);
int32_t mpegDemuxGetIndexEntry(mpeg_demuxer*, int32_t, int32_t, uint32_t, mpeg_index_entry*);
mpeg_demuxer* mp2DemuxNew(const callback_record*, const mp2_demux_hooks*, const mp2_demux_settings*);
void mp2DemuxFree(mpeg_demuxer*);
int32_t mp2DemuxOpen(mpeg_demuxer*, uint64_t, const char*);
int32_t mp2DemuxClose(mpeg_demuxer*);
int32_t mp2DemuxGetFileInfo(mpeg_demuxer*, mp2_file_info*);
int32_t mp2DemuxGetProgramInfo(mpeg_demuxer*, mpeg_program_info*, int32_t);
int32_t mp2DemuxGetStreamFormat(mpeg_demuxer*, mp2_stream_format*, int32_t, int32_t);
uint32_t mp2DemuxNewParser(mpeg_demuxer*, const mp2_parser_settings*);
int32_t mp2DemuxFreeParser(mpeg_demuxer*, uint32_t);
int32_t mp2DemuxAddStream(mpeg_demuxer*, uint32_t, const mp2_stream_settings*);
int32_t mp2DemuxSeekTime(mpeg_demuxer*, mp2_seek_request*);
int32_t mp2DemuxSaveIndex(mpeg_demuxer*, bufstream*);
}

namespace {

// Caps the streams visited over all the programs of one input, not for each program: the counter
// that is held against it is declared outside the program loop.
constexpr int kMostStreams = 6;
// Bounds the work of one input. The importer path reads up to 400 packets of a stream, then 100
// after the seek and 100 after the stop position; the container path reads up to 200, then 8 after
// each of three seeks.
constexpr int kMostPackets = 400;

/// The input as files of the importer's host callbacks: the information file, or the video objects.
struct MemoryFiles : OpenMemoryFiles {
    // Both spans are views into the fuzz input and copy nothing, so the input must outlive this
    // object and any demuxer that reads through it.
    std::span<const uint8_t> information;
    std::span<const uint8_t> media;

    MemoryFiles(std::span<const uint8_t> information_bytes, std::span<const uint8_t> media_bytes)
        : information(information_bytes), media(media_bytes) {}

    // Only the last three characters of the name count, and their case matters: "input.IFO" opens
    // the information bytes, while any other name, a short one or null opens the media bytes. No
    // name is refused. Each call appends an entry, so two opens of one name read the same bytes at
    // separate positions.
    static int32_t open_file(void* self, const char* name) {
        auto& files = *static_cast<MemoryFiles*>(self);
        const std::string_view text = name ? name : "";
        const bool is_information = text.size() >= 3 && text.substr(text.size() - 3) == "IFO";
        return files.add(is_information ? files.information : files.media);
    }
};

/// Touches every byte that a record points to, so that the sanitizer sees a pointer that lies.
uint32_t touch(const uint8_t* bytes, int64_t size) {
    uint32_t sum = 0;
    // A null pointer or a size of zero or less ends the loop before any read, so callers can pass
    // optional fields unchecked.
    for (int64_t i = 0; bytes && i < size; ++i) sum += bytes[i];
    return sum;
}

// A store to a volatile must be carried out, so the compiler can't drop the sums in touch, nor the
// reads behind them, as unused.
volatile uint32_t sink;

// Pulls packets until the stream refuses one, an empty packet carries the end mark, or the given
// number has been read. A stream that never ends is thus cut off by the count.
void read_packets(bufstream& packets, int most) {
    for (int i = 0; i < most; ++i) {
        demux_packet packet{};
        if (trovix::exchange_record(packets, DEMUX_NEXT_PACKET, packet) != 0) return;
        // The result is ignored, since a packet without timing is no reason to stop; the request
        // is made for the work it causes.
        sample_timing timing{};
        trovix::exchange_record(packets, DEMUX_SAMPLE_TIMING, timing);
        // touch would pass over a negative size in silence, so it has to be turned into a crash
        // here.
        if (packet.size < 0) __builtin_trap();
        sink = touch(packet.data, packet.size) + packet.header_size;
        // The end mark alone doesn't stop the loop: a last packet may carry it together with data,
        // and then reading goes on until the empty one.
        if (packet.end_of_stream && packet.size == 0) return;
    }
}

// Reads up to eight bytes with the first as the most significant: 00 00 00 00 00 00 01 05 gives
// 0x105, or 261. Low seed bits therefore come from the last bytes.
uint64_t seed_of(std::span<const uint8_t> bytes) {
    uint64_t seed = 0;
    for (size_t i = 0; i < 8 && i < bytes.size(); ++i) seed = seed << 8 | bytes[i];
    return seed;
}

// Walks programs and streams of the importer family. Each stream gets a parser and a packet stream
// of its own, which are gone before the next stream begins, while the demuxer and its index last
// for the whole walk.
void fuzz_importer(MemoryFiles& files, uint64_t seed) {
    // The title comes from the two lowest seed bits and the angle from the next two: a seed ending
    // in binary 1110 gives title 2 and angle 3. The handle is cast to MemoryFiles in open_file but
    // to OpenMemoryFiles in seek and read, so the base has to stay at the start of the object.
    mpeg_demux_settings settings{.dvd_title = static_cast<uint32_t>(seed & 3),
                                 .dvd_angle = static_cast<uint32_t>(seed >> 2 & 3),
                                 .use_host_io = 1,
                                 .open = MemoryFiles::open_file,
                                 .seek = MemoryFiles::seek,
                                 .read = MemoryFiles::read,
                                 .close = MemoryFiles::close,
                                 .handle = &files,
                                 .file_length = static_cast<int64_t>(files.media.size())};
    mpeg_demuxer* demuxer = mpegDemuxNew(nullptr, nullptr, &settings);
    if (mpegDemuxOpen(demuxer, 0, "input.IFO") == 0) {
        // The record starts zeroed and the result isn't checked: if the call fills nothing,
        // program_count stays 0 and the loop is skipped.
        mpeg_file_info file{};
        mpegDemuxGetFileInfo(demuxer, &file);
        int streams = 0;
        for (int32_t program = 0; program < file.program_count && streams < kMostStreams; ++program) {
            mpeg_program_info program_info{};
            if (mpegDemuxGetProgramInfo(demuxer, &program_info, program) != 0) continue;
            sink = touch(program_info.descriptors, program_info.descriptors_size);
            for (int32_t stream = 0; stream < program_info.stream_count && streams < kMostStreams; ++stream) {
                mpeg_stream_info info{};
                if (mpegDemuxGetStreamInfo(demuxer, &info, program, stream) != 0) continue;
                // Counted only once the stream's information was given, so refused streams don't
                // use up the limit.
                ++streams;
                // The demuxer gets only a raw pointer to this stream. Ownership stays here, and
                // the stream must live until mpegDemuxFreeParser below has run.
                trovix::BufstreamPtr packets = trovix::null_stream_create();
                const mpeg_parser_settings parser_settings{
                    .copy_pci =
                        [](void*, const uint8_t* bytes, uint32_t count) {
                            // A block longer than its fixed size is an error even if all its bytes
                            // can be read, so it traps before touch.
                            if (count > DVD_PCI_BYTES) __builtin_trap();
                            sink = touch(bytes, count);
                        },
                    .copy_dsi =
                        [](void*, const uint8_t* bytes, uint32_t count) {
                            if (count > DVD_DSI_BYTES) __builtin_trap();
                            sink = touch(bytes, count);
                        }};
                const uint32_t parser = mpegDemuxNewParser(demuxer, &parser_settings);
                const mpeg_stream_settings stream_settings{.pid = info.pid, .packets = packets.get()};
                if (mpegDemuxAddStream(demuxer, parser, &stream_settings) == 0) {
                    read_packets(*packets, kMostPackets);
                    // The modulus of size plus one lets the seek reach the very end and avoids a
                    // division by zero when the media is empty. With 100 bytes and seed 261 the
                    // target is 261 % 101 = 59.
                    mpegDemuxSeek(demuxer, parser, static_cast<int64_t>(seed % (files.media.size() + 1)));
                    // Sleeping and waking straight after the seek makes the next reads depend on
                    // the parser keeping its new position through the sleep.
                    mpegDemuxSleepParser(demuxer, parser);
                    mpegDemuxWakeParser(demuxer, parser);
                    read_packets(*packets, kMostPackets / 4);
                    // Uses the seed from bit 20 upwards, so that the stop differs from the seek
                    // target and may lie before or after it. The shift leaves at most 44 bits, so
                    // the signed cast can't turn negative.
                    int64_t stop = static_cast<int64_t>(seed >> 20) % (files.media.size() + 1);
                    // The same request code as in read_packets, but with an int64_t position as
                    // its record in place of a demux_packet.
                    trovix::exchange_record(*packets, DEMUX_NEXT_PACKET, stop);
                    read_packets(*packets, kMostPackets / 4);
                    mpegDemuxPush(demuxer, parser);
                }
                // Runs after a failed mpegDemuxAddStream too, because the parser was made before
                // it.
                mpegDemuxFreeParser(demuxer, parser);
                mpeg_index_entry entry{};
                // One index serves the whole file, so it is built at the first stream only, before
                // the count and the entry are asked for.
                if (streams == 1) mpegDemuxCreateIndex(demuxer);
                const uint32_t count = mpegDemuxGetIndexCount(demuxer, program, stream);
                // Takes the middle entry. With a count of 0 this asks for entry 0 of an empty
                // index, which tests the refusal.
                mpegDemuxGetIndexEntry(demuxer, program, stream, count / 2, &entry);
            }
        }
    }
    // Close is also called when the open failed, so that path is exercised as well.
    mpegDemuxClose(demuxer);
    mpegDemuxFree(demuxer);
}

// Does the same walk for the container family, where streams are chosen by program and stream
// index instead of by PID, and seeks go by time. The host callbacks are adapters over the
// MemoryFiles functions, with the integer file id carried inside the void pointer.
void fuzz_container(MemoryFiles& files, uint64_t seed, bool quick) {
    const tvx_file_io_t io{
        .open =
            [](void* self, const char* name, void** file) {
                *file = reinterpret_cast<void*>(intptr_t{MemoryFiles::open_file(self, name)});
                return 0;
            },
        .seek =
            [](void* self, void* file, int64_t position) {
                // Turns the pointer back into the id that open stored. The first file has id 0 and
                // so a null handle, which is a valid one here.
                return MemoryFiles::seek(self, static_cast<int32_t>(reinterpret_cast<intptr_t>(file)),
                                         position);
            },
        .read =
            [](void* self, void* file, uint8_t* buffer, uint32_t count) {
                return MemoryFiles::read(self, static_cast<int32_t>(reinterpret_cast<intptr_t>(file)), buffer,
                                         count);
            },
        .close = [](void*, void**) {},
        .size =
            [](void* self, void* file) {
                const auto& open = static_cast<MemoryFiles*>(self)->open;
                const auto id = static_cast<size_t>(reinterpret_cast<intptr_t>(file));
                // A negative id becomes a huge size_t, so this one comparison refuses ids on both
                // sides of the range.
                return id < open.size() ? static_cast<int64_t>(open[id].first.size()) : int64_t{-1};
            },
        .handle = &files};
    // The settings hold a pointer to io, so io has to stay in scope until mp2DemuxFree at the end.
    const mp2_demux_settings settings{.use_host_io = 1, .quick_open = quick, .io = &io};
    mpeg_demuxer* demuxer = mp2DemuxNew(nullptr, nullptr, &settings);
    if (mp2DemuxOpen(demuxer, 0, "input.IFO") == 0) {
        mp2_file_info file{};
        mp2DemuxGetFileInfo(demuxer, &file);
        int streams = 0;
        for (int32_t program = 0; program < file.program_count && streams < kMostStreams; ++program) {
            mpeg_program_info program_info{};
            if (mp2DemuxGetProgramInfo(demuxer, &program_info, program) != 0) continue;
            for (int32_t stream = 0; stream < program_info.stream_count && streams < kMostStreams; ++stream) {
                mp2_stream_format format{};
                if (mp2DemuxGetStreamFormat(demuxer, &format, program, stream) != 0) continue;
                ++streams;
                // Reads the memory behind three pointers that the format record hands out; those
                // that are null add 0.
                sink = touch(format.descriptors, format.descriptors_size) +
                       touch(format.format.extra_data, format.format.extra_data_size) +
                       touch(static_cast<const uint8_t*>(format.format.details), 52);
                trovix::BufstreamPtr packets = trovix::null_stream_create();
                const uint32_t parser = mp2DemuxNewParser(demuxer, nullptr);
                const mp2_stream_settings stream_settings{.program_index = static_cast<uint32_t>(program),
                                                          .stream_index = static_cast<uint32_t>(stream),
                                                          .packets = packets.get()};
                if (mp2DemuxAddStream(demuxer, parser, &stream_settings) == 0) {
                    read_packets(*packets, kMostPackets / 2);
                    // Round 0 sets neither key frame flag, round 1 asks for the next key frame and
                    // round 2 for the previous one. All three aim at the same time, from
                    // start_time up to 2^30 - 1 units after it.
                    for (const uint8_t key : {0, 1, 2}) {
                        mp2_seek_request request{
                            .parser = parser,
                            .program_index = static_cast<uint32_t>(program),
                            .stream_index = static_cast<uint32_t>(stream),
                            .target = format.start_time + static_cast<int64_t>(seed % (1 << 30)),
                            .next_key_frame = key == 1,
                            .previous_key_frame = key == 2};
                        mp2DemuxSeekTime(demuxer, &request);
                        read_packets(*packets, 8);
                    }
                }
                mp2DemuxFreeParser(demuxer, parser);
            }
        }
        // The index is saved only after a full open.
        if (!quick) {
            trovix::BufstreamPtr index = trovix::null_stream_create();
            // A null stream's own copy takes 0 bytes. This one reads them all and reports them as
            // taken, so that saving goes on to the end.
            index->copy = [](bufstream*, uint8_t* bytes, uint32_t count) {
                sink = touch(bytes, count);
                return count;
            };
            mp2DemuxSaveIndex(demuxer, index.get());
        }
    }
    mp2DemuxClose(demuxer);
    mp2DemuxFree(demuxer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One choice byte and eight seed bytes. An input of exactly nine bytes still runs, with empty
    // files.
    constexpr size_t kControlBytes = 9;
    if (size < kControlBytes) return 0;
    const uint8_t choice = data[0];
    const uint64_t seed = seed_of({data + 1, 8});
    const std::span<const uint8_t> input(data + kControlBytes, size - kControlBytes);
    MemoryFiles files(input, input);
    // With 11 bytes left after the control bytes, the first 5 become the information file and the
    // last 6 the media. Without this bit both names open the whole input.
    if (choice & 4) {
        files.information = input.first(input.size() / 2);
        files.media = input.subspan(input.size() / 2);
    }
    if (choice & 1) {
        fuzz_container(files, seed, choice & 2);
    } else {
        fuzz_importer(files, seed);
    }
    return 0;
}
