/*
 * Loads the four demuxer modules as shared libraries and drives them through one common interface,
 * so that tests can treat MP4, MXF, dmf and ASF alike. Each module's entry points are looked up
 * once into a table that later demuxers share. A demuxer opens its file and translates the
 * module's own stream records into one form; a parser then attaches an output stream to one of
 * those streams and pulls packets out of it by exchanging records. A parser uses its demuxer's
 * handle to the end, so it must be destroyed first. The last functions run FFmpeg's tools on the
 * same file for comparison.
 */
#include "tests/modules_demux/av_modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace trovix::test {
namespace {

// The path is built from the module's name, so mp4 gives qv_mp4_demux.so in TROVIX_BIN_DIR. No
// dlclose follows: the entry tables keep pointers into the library for as long as the process
// runs.
void* load_module(AvModule module) {
    const std::string path = std::string(TROVIX_BIN_DIR "/qv_") + name_of(module) + ".so";
    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, and not in the
    // middle of a test. RTLD_LOCAL keeps the symbols of one module from satisfying references in
    // another that is loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    return handle;
}

// Function is deduced from the table's member, so the cast gives each pointer the type that the
// table declares. Nothing checks that type against the library; only a missing name is caught, by
// the exception.
template <class Function>
void find_entry(void* module, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(dlsym(module, name));
    if (!entry) throw std::runtime_error(std::string("no entry ") + name);
}

// Needs a local variable called module at the place of use. The member's name doubles as the
// symbol's name, so the two must be spelled alike.
#define TROVIX_FIND(table, name) find_entry(module, #name, table.name)

// Both bounds belong to the range, here and for audio. A type outside both ranges is neither, and
// its stream gets no video or audio record and is passed over by first().
bool is_video(uint32_t type) { return type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST; }
bool is_audio(uint32_t type) { return type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST; }

/// Fills the parts of a stream that its format record gives.
void take_format(const stream_format& format, AvStream& stream) {
    // The type has to be known before the details are read, since it alone decides which record
    // the untyped pointer refers to.
    stream.stream_type = format.stream_type;
    // A null pointer leaves the stream's record as it was. The copy takes the full size of the
    // record, so the details must be at least that long.
    if (format.details && is_video(format.stream_type))
        std::memcpy(&stream.video, format.details, sizeof stream.video);
    if (format.details && is_audio(format.stream_type))
        std::memcpy(&stream.audio, format.details, sizeof stream.audio);
    // The bytes are copied into the stream, which therefore does not depend on the module's buffer
    // after this call.
    if (format.extra_data)
        stream.extra_data.assign(format.extra_data, format.extra_data + format.extra_data_size);
}

// ffprobe prints N/A for a time that a packet lacks, on which std::stod throws. NAN keeps such a
// packet in the list and lets a caller tell a missing time from a time of zero.
double number_of(const std::string& text) {
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return NAN;
    }
}

}  // namespace

// The result is part of the library's file name in load_module, so a change here changes which
// file is loaded.
const char* name_of(AvModule module) {
    switch (module) {
        case AvModule::mp4: return "mp4_demux";
        case AvModule::mxf: return "mxf_demux";
        case AvModule::dmf: return "dmf_demux";
        case AvModule::asf: return "asf_demux";
    }
    // Reached only with a value outside the enumeration. The switch has no default, so that a
    // compiler can warn of an enumerator without a case.
    return "";
}

const Mp4Entries& Mp4Entries::get() {
    // The static is initialised by the first call, and the language makes concurrent first calls
    // wait for it. If the library or an entry is missing, the exception leaves it uninitialised,
    // and the next call tries again.
    static const Mp4Entries loaded = [] {
        void* module = load_module(AvModule::mp4);
        Mp4Entries found;
        mp4_dmux_struct& e = found.entries;
        TROVIX_FIND(e, mp4DemuxNew);
        TROVIX_FIND(e, mp4DemuxFree);
        TROVIX_FIND(e, mp4DemuxOpen);
        TROVIX_FIND(e, mp4DemuxOpenW);
        TROVIX_FIND(e, mp4DemuxClose);
        TROVIX_FIND(e, mp4DemuxGetFileInfo);
        TROVIX_FIND(e, mp4DemuxGetStreamFormat);
        TROVIX_FIND(e, mp4DemuxNewParser);
        TROVIX_FIND(e, mp4DemuxFreeParser);
        TROVIX_FIND(e, mp4DemuxAddStream);
        TROVIX_FIND(e, mp4DemuxRemoveStream);
        TROVIX_FIND(e, mp4DemuxSeek);
        TROVIX_FIND(e, mp4DemuxPush);
        TROVIX_FIND(e, mp4DemuxWakeParser);
        TROVIX_FIND(e, mp4DemuxSleepParser);
        TROVIX_FIND(e, mp4DemuxGetAPIExt);
        TROVIX_FIND(e, mp4DemuxUpdateFilesize);
        TROVIX_FIND(e, mp4DemuxSetFirstSplitRead);
        TROVIX_FIND(e, mp4DemuxGetSampleInfo);
        TROVIX_FIND(e, mp4DemuxGetSampleMap);
        return found;
    }();
    return loaded;
}

// Fills two tables from one library. Most symbols go into both, each time with the type that the
// table in question declares; only the importer's has mxfDemuxGetStreamInfo and mxfDemuxSeek, only
// the container's mxfDemuxSetPositions. The demuxer and parser classes below call through the
// container's.
const MxfEntries& MxfEntries::get() {
    static const MxfEntries loaded = [] {
        void* module = load_module(AvModule::mxf);
        MxfEntries found;
        mpegin_mxf_dmux_struct& i = found.importer;
        TROVIX_FIND(i, mxfDemuxNew);
        TROVIX_FIND(i, mxfDemuxFree);
        TROVIX_FIND(i, mxfDemuxOpen);
        TROVIX_FIND(i, mxfDemuxOpenW);
        TROVIX_FIND(i, mxfDemuxClose);
        TROVIX_FIND(i, mxfDemuxGetFileInfo);
        TROVIX_FIND(i, mxfDemuxGetStreamInfo);
        TROVIX_FIND(i, mxfDemuxGetStreamFormat);
        TROVIX_FIND(i, mxfDemuxNewParser);
        TROVIX_FIND(i, mxfDemuxFreeParser);
        TROVIX_FIND(i, mxfDemuxAddStream);
        TROVIX_FIND(i, mxfDemuxRemoveStream);
        TROVIX_FIND(i, mxfDemuxSeek);
        TROVIX_FIND(i, mxfDemuxPush);
        TROVIX_FIND(i, mxfDemuxWakeParser);
        TROVIX_FIND(i, mxfDemuxSleepParser);
        TROVIX_FIND(i, mxfDemuxUpdateFilesize);
        TROVIX_FIND(i, mxfDemuxSetFirstSplitRead);
        mxf_dmux_struct& c = found.container;
        TROVIX_FIND(c, mxfDemuxNew);
        TROVIX_FIND(c, mxfDemuxFree);
        TROVIX_FIND(c, mxfDemuxOpen);
        TROVIX_FIND(c, mxfDemuxOpenW);
        TROVIX_FIND(c, mxfDemuxClose);
        TROVIX_FIND(c, mxfDemuxGetFileInfo);
        TROVIX_FIND(c, mxfDemuxGetStreamFormat);
        TROVIX_FIND(c, mxfDemuxNewParser);
        TROVIX_FIND(c, mxfDemuxFreeParser);
        TROVIX_FIND(c, mxfDemuxAddStream);
        TROVIX_FIND(c, mxfDemuxRemoveStream);
        TROVIX_FIND(c, mxfDemuxSetPositions);
        TROVIX_FIND(c, mxfDemuxPush);
        TROVIX_FIND(c, mxfDemuxWakeParser);
        TROVIX_FIND(c, mxfDemuxSleepParser);
        TROVIX_FIND(c, mxfDemuxUpdateFilesize);
        TROVIX_FIND(c, mxfDemuxSetFirstSplitRead);
        return found;
    }();
    return loaded;
}

const DmfEntries& DmfEntries::get() {
    static const DmfEntries loaded = [] {
        void* module = load_module(AvModule::dmf);
        DmfEntries found;
        dmf_dmux_struct& e = found.entries;
        TROVIX_FIND(e, dmfDemuxNew);
        TROVIX_FIND(e, dmfDemuxFree);
        TROVIX_FIND(e, dmfDemuxOpen);
        TROVIX_FIND(e, dmfDemuxOpenW);
        TROVIX_FIND(e, dmfDemuxClose);
        TROVIX_FIND(e, dmfDemuxGetFileInfo);
        TROVIX_FIND(e, dmfDemuxGetTitleInfo);
        TROVIX_FIND(e, dmfDemuxGetStreamInfo);
        TROVIX_FIND(e, dmfDemuxNewParser);
        TROVIX_FIND(e, dmfDemuxFreeParser);
        TROVIX_FIND(e, dmfDemuxAddStream);
        TROVIX_FIND(e, dmfDemuxSeek);
        TROVIX_FIND(e, dmfDemuxPush);
        TROVIX_FIND(e, dmfDemuxSleepParser);
        TROVIX_FIND(e, dmfDemuxWakeParser);
        return found;
    }();
    return loaded;
}

const AsfEntries& AsfEntries::get() {
    static const AsfEntries loaded = [] {
        void* module = load_module(AvModule::asf);
        AsfEntries found;
        asf_dmux_struct& e = found.entries;
        TROVIX_FIND(e, asfDemuxNewEx);
        TROVIX_FIND(e, asfDemuxFree);
        TROVIX_FIND(e, asfDemuxOpen);
        TROVIX_FIND(e, asfDemuxOpenW);
        TROVIX_FIND(e, asfDemuxClose);
        TROVIX_FIND(e, asfDemuxGetFileInfo);
        TROVIX_FIND(e, asfDemuxNewParser);
        TROVIX_FIND(e, asfDemuxFreeParser);
        TROVIX_FIND(e, asfDemuxAddStream);
        TROVIX_FIND(e, asfDemuxSeek);
        TROVIX_FIND(e, asfDemuxPush);
        TROVIX_FIND(e, asfDemuxFlush);
        TROVIX_FIND(e, asfDemuxSleepParser);
        TROVIX_FIND(e, asfDemuxWakeParser);
        TROVIX_FIND(e, asfDemuxGetFrameCount);
        return found;
    }();
    return loaded;
}

#undef TROVIX_FIND

// Asks in two steps: the module's exported getter returns a query function for API_EXT_QUERY, and
// that function writes the version into a buffer. The result is empty if either function is
// missing or the query returns anything but 0.
std::string version_of(AvModule module) {
    void* handle = load_module(module);
    const std::string getter = module == AvModule::mp4   ? "mp4DemuxGetAPIExt"
                               : module == AvModule::mxf ? "mxfDemuxGetAPIExt"
                               : module == AvModule::dmf ? "dmfDemuxGetAPIExt"
                                                         : "asfDemuxGetAPIExt";
    // Looked up directly and not with find_entry, because a module without this entry is to give
    // an empty version and not an exception.
    const auto get = reinterpret_cast<api_ext_getter_fn>(dlsym(handle, getter.c_str()));
    const auto query = get ? reinterpret_cast<api_query_fn>(get(API_EXT_QUERY)) : nullptr;
    // Zeroed beforehand, as the string that is returned ends at the first zero byte.
    char answer[API_ANSWER_BYTES] = {};
    if (!query || query(API_QUERY_VERSION, answer) != 0) return {};
    return answer;
}

// Creates the module's demuxer, opens the file and, if that succeeds, reads the streams at once.
// With a null io the module is told not to use file callbacks. The io reaches the MP4, MXF and ASF
// settings, and count_samples the MXF settings alone.
AvDemuxer::AvDemuxer(AvModule module, const std::string& path, const tvx_file_io_t* io, bool count_samples)
    : module_(module) {
    switch (module) {
        case AvModule::mp4: {
            mp4dmux_settings settings{
                .use_file_callbacks = io != nullptr, .file_io = io, .buffer_count = MP4_MINIMUM_BUFFER_COUNT};
            const mp4_dmux_struct& e = Mp4Entries::get().entries;
            demuxer_ = e.mp4DemuxNew(nullptr, nullptr, &settings);
            // Without a handle there is nothing to open, and open_result_ keeps its initial value.
            // The other modules follow the same pattern.
            if (demuxer_) open_result_ = e.mp4DemuxOpen(demuxer_, 0, path.c_str());
            break;
        }
        case AvModule::mxf: {
            mxf_demux_settings settings{.use_file_callbacks = io != nullptr,
                                        .use_index_table = 1,
                                        .count_samples = count_samples,
                                        .file_io = io};
            const mxf_dmux_struct& e = MxfEntries::get().container;
            demuxer_ = e.mxfDemuxNew(nullptr, nullptr, &settings);
            if (demuxer_) open_result_ = e.mxfDemuxOpen(demuxer_, 0, path.c_str());
            break;
        }
        case AvModule::dmf: {
            const dmf_demux_settings settings{};
            const dmf_dmux_struct& e = DmfEntries::get().entries;
            demuxer_ = e.dmfDemuxNew(nullptr, nullptr, &settings);
            if (demuxer_) open_result_ = e.dmfDemuxOpen(demuxer_, 0, path.c_str());
            break;
        }
        case AvModule::asf: {
            asf_demux_settings settings{.use_file_callbacks = io != nullptr, .file_io = io};
            const asf_dmux_struct& e = AsfEntries::get().entries;
            demuxer_ = e.asfDemuxNewEx(nullptr, &settings);
            if (demuxer_) open_result_ = e.asfDemuxOpen(demuxer_, 0, path.c_str());
            break;
        }
    }
    // The reading is a function of its own because the ASSERT macros return from the function they
    // stand in, which GoogleTest does not allow in a constructor.
    if (is_open()) read_streams();
}

// Closes before it frees, and closes even where opening failed, since the only condition is that a
// handle exists. Parsers of this demuxer must be gone by now, for their destructors pass the same
// handle.
AvDemuxer::~AvDemuxer() {
    if (!demuxer_) return;
    switch (module_) {
        case AvModule::mp4:
            Mp4Entries::get().entries.mp4DemuxClose(demuxer_);
            Mp4Entries::get().entries.mp4DemuxFree(demuxer_);
            break;
        case AvModule::mxf:
            MxfEntries::get().container.mxfDemuxClose(demuxer_);
            MxfEntries::get().container.mxfDemuxFree(demuxer_);
            break;
        case AvModule::dmf:
            DmfEntries::get().entries.dmfDemuxClose(demuxer_);
            DmfEntries::get().entries.dmfDemuxFree(demuxer_);
            break;
        case AvModule::asf:
            AsfEntries::get().entries.asfDemuxClose(demuxer_);
            AsfEntries::get().entries.asfDemuxFree(demuxer_);
            break;
    }
}

// Turns the module's description of the file into streams_, duration_ and file_size_. A failed
// ASSERT returns from here only: the test is marked as failed but goes on with the streams
// gathered until then.
void AvDemuxer::read_streams() {
    switch (module_) {
        case AvModule::mp4: {
            const mp4_dmux_struct& e = Mp4Entries::get().entries;
            mp4_file_info file{};
            ASSERT_EQ(e.mp4DemuxGetFileInfo(demuxer_, &file), 0);
            duration_ = file.duration;
            file_size_ = static_cast<int64_t>(file.file_size);
            for (int32_t index = 0; index < file.stream_count; ++index) {
                mp4_stream_format format{};
                ASSERT_EQ(e.mp4DemuxGetStreamFormat(demuxer_, &format, static_cast<uint32_t>(index)), 0);
                AvStream stream{.index = static_cast<uint32_t>(index),
                                .id = format.track_id,
                                .duration = format.duration};
                take_format(format.format, stream);
                // For video the count is the module's number of samples. Otherwise it is derived
                // from the duration and rounded up, so 44100 Hz for 1.00001 s, which is 44100.441,
                // gives 44101.
                stream.count =
                    is_video(stream.stream_type)
                        ? static_cast<int64_t>(format.sample_count)
                        : static_cast<int64_t>(std::ceil(stream.audio.sample_rate * format.duration));
                streams_.push_back(stream);
            }
            break;
        }
        case AvModule::mxf: {
            const mxf_dmux_struct& e = MxfEntries::get().container;
            mxf_file_info file{};
            ASSERT_EQ(e.mxfDemuxGetFileInfo(demuxer_, &file), 0);
            file_size_ = static_cast<int64_t>(file.file_size);
            for (int32_t index = 0; index < file.stream_count; ++index) {
                mxf_stream_format format{};
                ASSERT_EQ(e.mxfDemuxGetStreamFormat(demuxer_, &format, static_cast<uint32_t>(index)), 0);
                AvStream stream{.index = static_cast<uint32_t>(index),
                                .id = format.stream_id,
                                .count = static_cast<int64_t>(format.sample_count)};
                take_format(format.format, stream);
                // The unit of sample_count depends on the stream: frames for video, so that the
                // edit rate applies, and samples for audio. The code is limited to 9, so a code of
                // 12 reads entry 9 and not past it.
                const double rate = is_video(stream.stream_type)
                                        ? mxf_edit_rates[std::min<size_t>(format.edit_rate_code, 9)]
                                        : stream.audio.sample_rate;
                // 50 frames at a rate of 25 give 2 s, as do 96000 samples at 48000 Hz. A rate of 0
                // gives a duration of 0 in place of a division by zero, and so does a demuxer that
                // reports no counts.
                stream.duration = rate > 0 ? static_cast<double>(format.sample_count) / rate : 0;
                // The file's duration is that of its longest stream, as it is taken from the
                // streams and not from the file's record.
                duration_ = std::max(duration_, stream.duration);
                streams_.push_back(stream);
            }
            break;
        }
        case AvModule::dmf: {
            const dmf_dmux_struct& e = DmfEntries::get().entries;
            dmf_file_info file{};
            ASSERT_EQ(e.dmfDemuxGetFileInfo(demuxer_, &file), 0);
            file_size_ = static_cast<int64_t>(file.file_size);
            for (int16_t title = 0; title < file.title_count; ++title) {
                dmf_title_info info{};
                ASSERT_EQ(e.dmfDemuxGetTitleInfo(demuxer_, &info, static_cast<uint16_t>(title)), 0);
                // One numbering runs through the video, audio and other streams of a title, so the
                // sum of the three is the bound for the index. It starts again at 0 with each
                // title.
                const int count = info.video_count + info.audio_count + info.other_count;
                for (int index = 0; index < count; ++index) {
                    dmf_stream_info record{};
                    ASSERT_EQ(e.dmfDemuxGetStreamInfo(demuxer_, &record, static_cast<uint16_t>(title),
                                                      static_cast<uint16_t>(index)),
                              0);
                    // The record's duration is in units of 100 ns: 20000000 becomes 2 s. The count
                    // is not set here and keeps its default.
                    AvStream stream{.index = static_cast<uint32_t>(index),
                                    .id = static_cast<uint32_t>(record.stream_id),
                                    .duration = static_cast<double>(record.duration) / 1e7};
                    take_format(record.format, stream);
                    duration_ = std::max(duration_, stream.duration);
                    streams_.push_back(stream);
                }
            }
            break;
        }
        case AvModule::asf: {
            const asf_dmux_struct& e = AsfEntries::get().entries;
            asf_file_info file{};
            ASSERT_EQ(e.asfDemuxGetFileInfo(demuxer_, &file), 0);
            // The frame count comes from a separate call into a second record, so that the first
            // keeps what the file's description gave.
            asf_file_info counted{};
            ASSERT_EQ(e.asfDemuxGetFrameCount(demuxer_, &counted), 0);
            file_size_ = static_cast<int64_t>(file.file_size);
            for (int32_t title = 0; title < file.title_count; ++title) {
                const asf_title_record& record = *file.titles[title];
                duration_ = std::max(duration_, record.duration);
                for (uint32_t index = 0; index < record.stream_count; ++index) {
                    const asf_stream_record& found = *record.streams[index];
                    // The index is the stream's number in the file and not its place in the
                    // title's list, because AvParser hands it to the module as stream_number. The
                    // duration is in milliseconds here, so 2000 becomes 2 s.
                    AvStream stream{.index = found.stream_number,
                                    .id = found.stream_number,
                                    .duration = static_cast<double>(found.duration) / 1000};
                    take_format(found.format, stream);
                    // The count belongs to the file as a whole, so each video stream gets the same
                    // one. Other streams keep the default.
                    if (is_video(stream.stream_type)) stream.count = counted.frame_count;
                    streams_.push_back(stream);
                }
            }
            break;
        }
    }
}

// Returns a reference into streams_, which is valid only as long as the demuxer.
const AvStream& AvDemuxer::first(bool video) const {
    for (const AvStream& stream : streams_) {
        if (video ? is_video(stream.stream_type) : is_audio(stream.stream_type)) return stream;
    }
    // Marks the test as failed without ending it. The empty static stream gives the caller
    // something valid to refer to until it is done.
    ADD_FAILURE() << "no " << (video ? "video" : "audio") << " stream";
    static const AvStream none{};
    return none;
}

// Creates the parser and adds the chosen stream to it, with packets_ as its output. The stream
// must come from the same demuxer, since only its index is passed on. The elementary flag is a
// parser setting for MP4, a stream setting for dmf and ASF, and has no effect for MXF.
AvParser::AvParser(AvDemuxer& demuxer, const AvStream& stream, bool elementary)
    : demuxer_(demuxer), packets_(null_stream_create()) {
    void* handle = demuxer.get();
    switch (demuxer.module()) {
        case AvModule::mp4: {
            const mp4_dmux_struct& e = Mp4Entries::get().entries;
            const mp4_parser_settings settings{.annex_b_output = elementary, .adts_output = elementary};
            parser_ = e.mp4DemuxNewParser(handle, &settings);
            const mp4_stream_settings added{.stream_index = stream.index, .output = packets_.get()};
            // False both when no parser was made and when the module refused the stream; the &&
            // keeps a null parser from being passed on.
            attached_ = parser_ && e.mp4DemuxAddStream(handle, parser_, &added) == 0;
            break;
        }
        case AvModule::mxf: {
            const mxf_dmux_struct& e = MxfEntries::get().container;
            const mxf_parser_settings settings{};
            parser_ = e.mxfDemuxNewParser(handle, &settings);
            const mxf_stream_settings added{.stream_index = stream.index, .output = packets_.get()};
            attached_ = parser_ && e.mxfDemuxAddStream(handle, parser_, &added) == 0;
            break;
        }
        case AvModule::dmf: {
            const dmf_dmux_struct& e = DmfEntries::get().entries;
            const dmf_parser_settings settings{};
            parser_ = e.dmfDemuxNewParser(handle, &settings);
            const dmf_stream_settings added{.output = packets_.get(),
                                            .stream_index = static_cast<uint16_t>(stream.index),
                                            .elementary_output = elementary};
            attached_ = parser_ && e.dmfDemuxAddStream(handle, parser_, &added) == 0;
            break;
        }
        case AvModule::asf: {
            const asf_dmux_struct& e = AsfEntries::get().entries;
            const asf_parser_settings settings{.whole_objects = 1};
            parser_ = e.asfDemuxNewParser(handle, &settings);
            const asf_stream_settings added{
                .output = packets_.get(), .stream_number = stream.index, .elementary_output = elementary};
            attached_ = parser_ && e.asfDemuxAddStream(handle, parser_, &added) == 0;
            break;
        }
    }
}

// The body runs before the members are destroyed, so the module frees its parser while the output
// stream in packets_ still exists.
AvParser::~AvParser() {
    if (!parser_) return;
    void* handle = demuxer_.get();
    switch (demuxer_.module()) {
        case AvModule::mp4: Mp4Entries::get().entries.mp4DemuxFreeParser(handle, parser_); break;
        case AvModule::mxf: MxfEntries::get().container.mxfDemuxFreeParser(handle, parser_); break;
        case AvModule::dmf: DmfEntries::get().entries.dmfDemuxFreeParser(handle, parser_); break;
        case AvModule::asf: AsfEntries::get().entries.asfDemuxFreeParser(handle, parser_); break;
    }
}

// Gives nullopt only when the request itself fails. The end of the stream is an ordinary result,
// marked by end_of_stream in the packet, which callers have to check.
std::optional<AvPacket> AvParser::next() {
    AvPacket packet;
    if (exchange_record(*packets_, DEMUX_NEXT_PACKET, packet.packet) != 0) return std::nullopt;
    // The payload is a copy, so packets that a test collects do not depend on what the parser does
    // with its buffer afterwards.
    if (packet.packet.data)
        packet.payload.assign(packet.packet.data, packet.packet.data + packet.packet.size);
    // Asked after the packet, as the timing is that of the sample just delivered. A failure here
    // fails the test but still returns the packet.
    EXPECT_EQ(exchange_record(*packets_, DEMUX_SAMPLE_TIMING, packet.timing), 0u);
    return packet;
}

// Reads from the parser's present place, so a call with a limit of 3 returns at most three packets
// and the next call goes on behind them.
std::vector<AvPacket> AvParser::read_to_end(size_t most) {
    std::vector<AvPacket> packets;
    while (packets.size() < most) {
        std::optional<AvPacket> packet = next();
        if (!packet) {
            ADD_FAILURE() << "read error after " << packets.size() << " packets";
            break;
        }
        // Only an empty packet ends the reading. One that carries both the end mark and bytes is
        // kept, and the loop asks once more.
        if (packet->packet.end_of_stream && packet->packet.size == 0) break;
        packets.push_back(std::move(*packet));
    }
    return packets;
}

std::optional<demux_stream_extent> AvParser::extent() {
    demux_stream_extent extent{};
    if (exchange_record(*packets_, DEMUX_STREAM_EXTENT, extent) != 0) return std::nullopt;
    return extent;
}

// The record goes both ways: the caller's fields state the question, and the exchange fills in the
// answer. It is taken by value, so the caller's own record stays unchanged.
std::optional<demux_frame_location> AvParser::locate(demux_frame_location location) {
    if (exchange_record(*packets_, DEMUX_LOCATE_FRAME, location) != 0) return std::nullopt;
    return location;
}

// Runs ffprobe for one stream, chosen by a specifier such as v:0, and reads one packet from each
// line. The quotes keep a path with spaces in one piece.
std::vector<ProbedPacket> ffprobe_packets(const std::string& path, const std::string& stream) {
    const Bytes text =
        output_of("ffprobe -v fatal -select_streams " + stream +
                  " -show_entries packet=size,pts_time,dts_time,flags -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<ProbedPacket> packets;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;  // Where side data follows.
        // pts_time,dts_time,size,flags
        std::istringstream fields(line);
        std::string pts, dts, size, flags;
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, flags, ',');
        // A missing time becomes NAN, but a size that is not a number makes std::stoll throw. The
        // flags are searched for their letters, so their positions do not matter.
        packets.push_back({.size = std::stoll(size),
                           .pts = number_of(pts),
                           .dts = number_of(dts),
                           .key = flags.find('K') != std::string::npos,
                           .discard = flags.find('D') != std::string::npos});
    }
    return packets;
}

// The data muxer writes the packets' bytes one after another without framing. The result therefore
// compares with the joined payloads of a stream, not with single packets.
Bytes copied_payloads(const std::string& path, const std::string& stream) {
    return ffmpeg_output(path, "-map 0:" + stream + " -c copy -f data");
}

}  // namespace trovix::test
