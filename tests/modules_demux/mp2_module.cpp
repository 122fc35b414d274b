/*
 * Binds the demuxer's shared library at run time and wraps its two entry tables in small owners
 * that tests can drive. The library is loaded on first use, and the wrappers reach it through the
 * one shared table. A demuxer object opens a path, a parser object attaches one stream of it to a
 * null stream, and packets are then pulled by commands sent through that stream. Parsers keep a
 * raw pointer to their demuxer, so the demuxer must outlive them. VirtualFile stands in for the
 * disk by answering the host I/O callbacks of either family.
 */
#include "tests/modules_demux/mp2_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace trovix::test {
namespace {

// A symbol that is not found leaves a null pointer and its name in the list. Loading carries on,
// so one run gathers the names of all absent entries.
template <class Function>
void find_entry(void* module, const char* name, Function& entry, std::vector<std::string>& missing) {
    entry = reinterpret_cast<Function>(dlsym(module, name));
    if (!entry) missing.emplace_back(name);
}

// Spells the symbol's name and the table's field from one token, so the two cannot differ. It
// relies on locals called module and loaded where it is used.
#define TROVIX_FIND(table, name) find_entry(module, #name, table.name, loaded.missing_entries)

Mp2Module load_module() {
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards. The handle is not closed, which keeps the entry pointers valid until the process
    // ends.
    void* module = dlopen(TROVIX_BIN_DIR "/qv_mp2_demux.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(dlerror());
    Mp2Module loaded;
    find_entry(module, "mpegDemuxGetAPIExt", loaded.get_api_ext, loaded.missing_entries);
    mpeg_dmux_struct& i = loaded.importer;
    TROVIX_FIND(i, mpegDemuxNew);
    TROVIX_FIND(i, mpegDemuxFree);
    TROVIX_FIND(i, mpegDemuxOpen);
    TROVIX_FIND(i, mpegDemuxOpenW);
    TROVIX_FIND(i, mpegDemuxClose);
    TROVIX_FIND(i, mpegDemuxGetFileInfo);
    TROVIX_FIND(i, mpegDemuxGetProgramInfo);
    TROVIX_FIND(i, mpegDemuxGetStreamInfo);
    TROVIX_FIND(i, mpegDemuxNewParser);
    TROVIX_FIND(i, mpegDemuxFreeParser);
    TROVIX_FIND(i, mpegDemuxAddStream);
    TROVIX_FIND(i, mpegDemuxRemoveStream);
    TROVIX_FIND(i, mpegDemuxSeek);
    TROVIX_FIND(i, mpegDemuxPush);
    TROVIX_FIND(i, mpegDemuxWakeParser);
    TROVIX_FIND(i, mpegDemuxSleepParser);
    TROVIX_FIND(i, mpegDemuxUpdateFilesize);
    TROVIX_FIND(i, mpegDemuxSetFirstSplitRead);
    TROVIX_FIND(i, mpegDemuxCreateIndex);
    TROVIX_FIND(i, mpegDemuxGetIndexCount);
    TROVIX_FIND(i, mpegDemuxGetIndexEntry);
    TROVIX_FIND(i, mpegDemuxFreeIndex);
    mp2_dmux_struct& c = loaded.container;
    TROVIX_FIND(c, mp2DemuxNew);
    TROVIX_FIND(c, mp2DemuxFree);
    TROVIX_FIND(c, mp2DemuxOpen);
    TROVIX_FIND(c, mp2DemuxOpenW);
    TROVIX_FIND(c, mp2DemuxClose);
    TROVIX_FIND(c, mp2DemuxGetFileInfo);
    TROVIX_FIND(c, mp2DemuxGetProgramInfo);
    TROVIX_FIND(c, mp2DemuxGetStreamFormat);
    TROVIX_FIND(c, mp2DemuxNewParser);
    TROVIX_FIND(c, mp2DemuxFreeParser);
    TROVIX_FIND(c, mp2DemuxAddStream);
    TROVIX_FIND(c, mp2DemuxRemoveStream);
    TROVIX_FIND(c, mp2DemuxSeekTime);
    TROVIX_FIND(c, mp2DemuxPush);
    TROVIX_FIND(c, mp2DemuxWakeParser);
    TROVIX_FIND(c, mp2DemuxSleepParser);
    TROVIX_FIND(c, mp2DemuxUpdateFilesize);
    TROVIX_FIND(c, mp2DemuxCreateIndex);
    TROVIX_FIND(c, mp2DemuxGetIndexCount);
    TROVIX_FIND(c, mp2DemuxGetIndexEntry);
    TROVIX_FIND(c, mp2DemuxFreeIndex);
    TROVIX_FIND(c, mp2DemuxSaveIndex);
    return loaded;
}

#undef TROVIX_FIND

}  // namespace

const Mp2Module& Mp2Module::get() {
    // Initialised once, even with several threads calling. If load_module throws, the static stays
    // uninitialised and the next call tries the load again.
    static const Mp2Module module = load_module();
    return module;
}

// The length is taken before the bytes are moved: length_ is declared ahead of bytes_, and members
// are initialised in order of declaration.
VirtualFile::VirtualFile(Bytes bytes)
    : length_(static_cast<int64_t>(bytes.size())), bytes_(std::move(bytes)) {
    // The reader captures this, so the object must stay where it was built while the reader is in
    // use.
    reader_ = [this](int64_t position, std::span<uint8_t> buffer) {
        std::copy_n(bytes_.begin() + position, buffer.size(), buffer.begin());
    };
}

int VirtualFile::open_files() const {
    return static_cast<int>(std::ranges::count(files_, true, &OpenFile::open));
}

// A handle is an index into files_. Closing only clears a flag and no slot is erased, so numbers
// are not reused: open, close, open gives 0 and then 1.
int32_t VirtualFile::open() {
    ++open_count_;
    files_.push_back({.open = true});
    return static_cast<int32_t>(files_.size() - 1);
}

int64_t VirtualFile::seek(int32_t file, int64_t position) {
    // The range is checked before files_ is indexed. A position past the end is accepted, and a
    // read from there returns 0 bytes.
    if (file < 0 || static_cast<size_t>(file) >= files_.size() || !files_[file].open || position < 0)
        return -1;
    files_[file].position = position;
    return position;
}

int32_t VirtualFile::read(int32_t file, uint8_t* buffer, uint32_t count) {
    if (failing_ || file < 0 || static_cast<size_t>(file) >= files_.size() || !files_[file].open) return -1;
    OpenFile& open_file = files_[file];
    // The clamp to 0 covers a position past the end. With a length of 1000, a position of 900 and
    // a count of 4096, 100 bytes are available, the read returns 100 and the position becomes
    // 1000; the next read returns 0.
    const int64_t available = std::max<int64_t>(0, length_ - open_file.position);
    // The minimum is taken in 64 bits, as the rest of a long virtual file may not fit in 32. The
    // result is at most count, so narrowing it loses nothing.
    const auto size = static_cast<uint32_t>(std::min<int64_t>(count, available));
    // The reader has no way to report a short read: it must fill the whole span, which is empty at
    // the end of the file.
    reader_(open_file.position, {buffer, size});
    open_file.position += size;
    return static_cast<int32_t>(size);
}

void VirtualFile::close(int32_t file) {
    // Unknown handles and repeated closes are ignored. The slot stays, which keeps the other
    // handles valid.
    if (file >= 0 && static_cast<size_t>(file) < files_.size()) files_[file].open = false;
}

// The settings receive a raw pointer to this object, which must therefore outlive the demuxer that
// uses them. The lambdas capture nothing, so they convert to plain function pointers, and the
// object comes back to them as self.
void VirtualFile::use_in(mpeg_demux_settings& settings) {
    settings.use_host_io = 1;
    settings.handle = this;
    // The length is copied here, so a later set_length does not reach these settings. The
    // container callbacks ask for it at each call instead.
    settings.file_length = length_;
    settings.open = [](void* self, const char*) { return static_cast<VirtualFile*>(self)->open(); };
    settings.open_w = [](void* self, const trovix_char16*) {
        return static_cast<VirtualFile*>(self)->open();
    };
    settings.seek = [](void* self, int32_t file, int64_t position) {
        return static_cast<VirtualFile*>(self)->seek(file, position);
    };
    settings.read = [](void* self, int32_t file, uint8_t* buffer, uint32_t count) {
        return static_cast<VirtualFile*>(self)->read(file, buffer, count);
    };
    settings.close = [](void* self, int32_t file) { static_cast<VirtualFile*>(self)->close(file); };
}

tvx_file_io_t VirtualFile::container_io() {
    // This family's handles are pointers, so the index travels as the pointer's value and must not
    // be dereferenced. Index 0 becomes a null pointer, which is a valid handle here.
    static constexpr auto id_of = [](void* file) {
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
    };
    return {
        .open =
            [](void* self, const char*, void** file) {
                *file = reinterpret_cast<void*>(intptr_t{static_cast<VirtualFile*>(self)->open()});
                // Success without a check, because open() has no failing path.
                return 0;
            },
        .open_w =
            [](void* self, const trovix_char16*, void** file) {
                *file = reinterpret_cast<void*>(intptr_t{static_cast<VirtualFile*>(self)->open()});
                return 0;
            },
        .seek = [](void* self, void* file,
                   int64_t position) { return static_cast<VirtualFile*>(self)->seek(id_of(file), position); },
        .read =
            [](void* self, void* file, uint8_t* buffer, uint32_t count) {
                return static_cast<VirtualFile*>(self)->read(id_of(file), buffer, count);
            },
        .close = [](void* self, void** file) { static_cast<VirtualFile*>(self)->close(id_of(*file)); },
        .size = [](void* self, void*) { return static_cast<VirtualFile*>(self)->length(); },
        .handle = this,
    };
}

ImporterDemuxer::ImporterDemuxer(const std::string& path, mpeg_demux_settings settings) {
    const mpeg_dmux_struct& entries = importer_entries();
    demuxer_ = entries.mpegDemuxNew(nullptr, nullptr, &settings);
    // When no instance was created, open_result_ keeps its initial -1 and is_open() is false. The
    // constructor reports nothing itself, so tests check is_open() first.
    if (demuxer_) open_result_ = entries.mpegDemuxOpen(demuxer_, 0, path.c_str());
}

ImporterDemuxer::~ImporterDemuxer() {
    if (!demuxer_) return;
    // Runs after a failed open too, since only the instance is checked. Closing has to come before
    // freeing, which ends the instance.
    importer_entries().mpegDemuxClose(demuxer_);
    importer_entries().mpegDemuxFree(demuxer_);
}

mpeg_file_info ImporterDemuxer::file_info() const {
    mpeg_file_info info{};
    // An EXPECT and not an ASSERT, as gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(importer_entries().mpegDemuxGetFileInfo(demuxer_, &info), 0);
    return info;
}

std::vector<ImporterDemuxer::Entry> ImporterDemuxer::streams() const {
    std::vector<Entry> entries;
    const mpeg_file_info file = file_info();
    for (int32_t program = 0; program < file.program_count; ++program) {
        mpeg_program_info program_info{};
        EXPECT_EQ(importer_entries().mpegDemuxGetProgramInfo(demuxer_, &program_info, program), 0);
        for (int32_t stream = 0; stream < program_info.stream_count; ++stream) {
            Entry entry{program, stream, {}};
            EXPECT_EQ(importer_entries().mpegDemuxGetStreamInfo(demuxer_, &entry.info, program, stream), 0);
            // Added even when the query failed. The test is then already marked as failed, and the
            // indexes still match the loop.
            entries.push_back(entry);
        }
    }
    return entries;
}

// The count drops only on streams of the wanted kind, because the kind is compared first. With nth
// = 1, the first match compares 1 with 0 and leaves 0, and the second match is returned.
uint32_t ImporterDemuxer::pid_of_kind(mpeg_stream_kind kind, int nth) const {
    for (const Entry& entry : streams())
        if (entry.info.kind == kind && nth-- == 0) return entry.info.pid;
    ADD_FAILURE() << "no stream of kind " << kind;
    return 0;
}

ImporterParser::ImporterParser(const ImporterDemuxer& demuxer, uint32_t pid, NavigationLog* navigation)
    : demuxer_(demuxer.get()), packets_(null_stream_create()) {
    mpeg_parser_settings settings{};
    // Without a log both copy callbacks stay null. With one, the log must live as long as the
    // parser may call them.
    if (navigation) {
        settings.navigation_context = navigation;
        settings.copy_pci = [](void* log, const uint8_t* bytes, uint32_t count) {
            static_cast<NavigationLog*>(log)->pci.emplace_back(bytes, bytes + count);
        };
        settings.copy_dsi = [](void* log, const uint8_t* bytes, uint32_t count) {
            static_cast<NavigationLog*>(log)->dsi.emplace_back(bytes, bytes + count);
        };
    }
    parser_ = importer_entries().mpegDemuxNewParser(demuxer_, &settings);
    EXPECT_NE(parser_, 0u);
    mpeg_stream_settings stream{.pid = pid, .packets = packets_.get()};
    EXPECT_EQ(importer_entries().mpegDemuxAddStream(demuxer_, parser_, &stream), 0) << "pid " << pid;
}

ImporterParser::~ImporterParser() {
    // Freed in the destructor's body, while packets_ still exists: members are destroyed only
    // after the body has run, and the parser was given a pointer to that stream.
    if (parser_) importer_entries().mpegDemuxFreeParser(demuxer_, parser_);
}

std::optional<demux_packet> ImporterParser::next() {
    demux_packet packet{};
    if (exchange_record(*packets_, DEMUX_NEXT_PACKET, packet) != 0) return {};
    return packet;
}

sample_timing ImporterParser::timing() {
    sample_timing timing{};
    EXPECT_EQ(exchange_record(*packets_, DEMUX_SAMPLE_TIMING, timing), 0u);
    return timing;
}

int32_t ImporterParser::seek(int64_t position) {
    return importer_entries().mpegDemuxSeek(demuxer_, parser_, position);
}

void ImporterParser::set_stop_position(int64_t position) {
    EXPECT_EQ(exchange_record(*packets_, DEMUX_NEXT_PACKET, position), 0u);
}

// The tests convert from 90 kHz by multiplying by 300, so a clock of 90000 is passed as 27000000.
void ImporterParser::set_stop_clock(int64_t time) {
    EXPECT_EQ(exchange_record(*packets_, DEMUX_STOP_CLOCK, time), 0u);
}

std::vector<Chunk> ImporterParser::read_to_end(size_t most) {
    std::vector<Chunk> packets;
    while (packets.size() < most) {
        const std::optional<demux_packet> packet = next();
        if (!packet) {
            ADD_FAILURE() << "read error after " << packets.size() << " chunks";
            break;
        }
        // Both conditions are needed: a last chunk that carries data along with the end flag is
        // still kept. The empty end chunk is left out of the result.
        if (packet->size == 0 && packet->end_of_stream) break;
        // The payload is copied at once, as the data pointer is only relied on until the next
        // packet is pulled.
        packets.push_back({*packet, Bytes(packet->data, packet->data + packet->size)});
    }
    return packets;
}

Bytes ImporterParser::payload_to_end() {
    Bytes payload;
    for (;;) {
        const std::optional<demux_packet> packet = next();
        if (!packet) {
            ADD_FAILURE() << "read error after " << payload.size() << " bytes";
            break;
        }
        if (packet->size == 0 && packet->end_of_stream) break;
        // An empty chunk that does not mark the end fails the test, but the loop goes on.
        EXPECT_GT(copy_of(packet->size), 0);
        payload.insert(payload.end(), packet->data, packet->data + packet->size);
    }
    return payload;
}

ContainerDemuxer::ContainerDemuxer(const std::string& path, mp2_demux_settings settings,
                                   const mp2_demux_hooks* hooks, const callback_record* callbacks) {
    const mp2_dmux_struct& entries = container_entries();
    demuxer_ = entries.mp2DemuxNew(callbacks, hooks, &settings);
    if (demuxer_) open_result_ = entries.mp2DemuxOpen(demuxer_, 0, path.c_str());
}

ContainerDemuxer::~ContainerDemuxer() {
    if (!demuxer_) return;
    container_entries().mp2DemuxClose(demuxer_);
    container_entries().mp2DemuxFree(demuxer_);
}

mp2_file_info ContainerDemuxer::file_info() const {
    mp2_file_info info{};
    EXPECT_EQ(container_entries().mp2DemuxGetFileInfo(demuxer_, &info), 0);
    return info;
}

std::vector<ContainerDemuxer::Entry> ContainerDemuxer::streams() const {
    std::vector<Entry> entries;
    const mp2_file_info file = file_info();
    for (int32_t program = 0; program < file.program_count; ++program) {
        // The program record is the same type in both families; only the stream record differs.
        mpeg_program_info program_info{};
        EXPECT_EQ(container_entries().mp2DemuxGetProgramInfo(demuxer_, &program_info, program), 0);
        for (int32_t stream = 0; stream < program_info.stream_count; ++stream) {
            Entry entry{program, stream, {}};
            EXPECT_EQ(container_entries().mp2DemuxGetStreamFormat(demuxer_, &entry.format, program, stream),
                      0);
            entries.push_back(entry);
        }
    }
    return entries;
}

ContainerDemuxer::Entry ContainerDemuxer::stream_of_type(uint32_t type) const {
    for (const Entry& entry : streams())
        if (entry.format.format.stream_type == type) return entry;
    ADD_FAILURE() << "no stream of type " << type;
    // The zeroed entry names program 0, stream 0. The failure is already recorded, so a caller
    // that goes on works with that stream.
    return {};
}

ContainerParser::ContainerParser(const ContainerDemuxer& demuxer, int32_t program, int32_t stream)
    : demuxer_(demuxer.get()), program_(program), stream_(stream), packets_(null_stream_create()) {
    // Chosen to suit next(), which asks for one packet at a time; whole_units below makes each of
    // them a complete unit.
    const mp2_parser_settings settings{.pull_packets = 1};
    parser_ = container_entries().mp2DemuxNewParser(demuxer_, &settings);
    EXPECT_NE(parser_, 0u);
    const mp2_stream_settings stream_settings{.program_index = static_cast<uint32_t>(program),
                                              .stream_index = static_cast<uint32_t>(stream),
                                              .packets = packets_.get(),
                                              .whole_units = 1};
    EXPECT_EQ(container_entries().mp2DemuxAddStream(demuxer_, parser_, &stream_settings), 0);
}

ContainerParser::~ContainerParser() {
    if (parser_) container_entries().mp2DemuxFreeParser(demuxer_, parser_);
}

std::optional<Unit> ContainerParser::next() {
    Unit unit{};
    if (exchange_record(*packets_, DEMUX_NEXT_PACKET, unit.packet) != 0) {
        // Tells a failure from the plain end, since both return nothing. The flag is not reset, so
        // it also marks later calls.
        failed_ = true;
        return {};
    }
    if (unit.packet.end_of_stream && unit.packet.size == 0) return {};
    // Asked before another packet is pulled, so that the timing belongs to this unit.
    EXPECT_EQ(exchange_record(*packets_, DEMUX_SAMPLE_TIMING, unit.timing), 0u);
    unit.bytes.assign(unit.packet.data, unit.packet.data + unit.packet.size);
    return unit;
}

std::vector<Unit> ContainerParser::read_to_end(size_t most) {
    std::vector<Unit> units;
    while (units.size() < most) {
        std::optional<Unit> unit = next();
        if (!unit) break;
        units.push_back(std::move(*unit));
    }
    // Checked after the loop, so units read before a failure are still returned. A failure in an
    // earlier next() is reported here too.
    EXPECT_FALSE(failed_);
    return units;
}

// Fills in this parser's own stream and leaves the other fields at their defaults, so a test can
// adjust the request before passing it to seek().
mp2_seek_request ContainerParser::request(int64_t target) const {
    return {.parser = parser_,
            .program_index = static_cast<uint32_t>(program_),
            .stream_index = static_cast<uint32_t>(stream_),
            .target = target};
}

int32_t ContainerParser::seek(mp2_seek_request& request) {
    // The result is returned unchecked, which lets a test expect a refused seek.
    return container_entries().mp2DemuxSeekTime(demuxer_, &request);
}

}  // namespace trovix::test
