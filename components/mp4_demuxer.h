// One open MP4 demuxer for all instances that read the same file in the same way.
#pragma once

#include <trovix/module/mp4_demux.h>

#include "components/shared_storage.h"
#include "platform/os/mutex.h"

namespace trovix {

struct Mp4DemuxerSettings final : CBaseSharedObjectSettings {
    mp4dmux_settings module{};
    bool edit_lists = true;

    std::string GetKey() const override;
};

/// Each operation calls the module's entry of the same name under one lock, which is also held while a packet
/// is pulled through an added stream. The thread that holds it may come back in.
class Mp4Demuxer final : public CBaseSharedObject {
public:
    /// Throws CSharedObjectException with the result of the module's open.
    Mp4Demuxer(const ComponentPathTable& paths, const Host& host, const Mp4DemuxerSettings& settings);
    ~Mp4Demuxer() override;

    void* handle() const { return handle_; }

    int32_t GetFileInfo(mp4_file_info* info);
    int32_t AddStream(uint32_t parser, const mp4_stream_settings* stream);
    int32_t RemoveStream(uint32_t parser, const mp4_stream_settings* stream);
    int32_t UpdateFilesize(uint32_t parser, int64_t size);

    int32_t GetStreamFormat(mp4_stream_format* format, uint32_t index) {
        return call(entries().mp4DemuxGetStreamFormat, format, index);
    }
    uint32_t NewParser(const mp4_parser_settings* settings) {
        return call(entries().mp4DemuxNewParser, settings);
    }
    void FreeParser(uint32_t parser) { call(entries().mp4DemuxFreeParser, parser); }
    int32_t Seek(mp4_seek_record* seek) { return call(entries().mp4DemuxSeek, seek); }
    /// Whether the module describes single samples without moving a parser.
    bool HasSampleInfo() const { return entries().mp4DemuxGetSampleInfo != nullptr; }
    int32_t GetSampleInfo(mp4_seek_record* sample) { return call(entries().mp4DemuxGetSampleInfo, sample); }
    int32_t GetSampleMap(uint32_t parser, uint32_t index, uint64_t* count, mp4_sample_map_entry* map) {
        return call(entries().mp4DemuxGetSampleMap, parser, index, count, map);
    }
    int32_t SetFirstSplitRead(uint32_t parser, void* io_handle) {
        return call(entries().mp4DemuxSetFirstSplitRead, parser, io_handle);
    }
    int32_t SleepParser(uint32_t parser) { return call(entries().mp4DemuxSleepParser, parser); }
    int32_t WakeParser(uint32_t parser) { return call(entries().mp4DemuxWakeParser, parser); }

private:
    const mp4_dmux_struct& entries() const { return library_->entries; }

    template <class Result, class... Parameters, class... Arguments>
    Result call(Result (*entry)(void*, Parameters...), Arguments... arguments) {
        const std::lock_guard lock(mutex_);
        return entry(handle_, arguments...);
    }

    void configure_and_open(const Mp4DemuxerSettings& settings);
    static uint32_t LockedStreamCallback(bufstream* stream, uint32_t value, uint32_t code, void* data,
                                         uint32_t size);

    std::shared_ptr<const Library<mp4_dmux_struct>> library_;
    void* handle_ = nullptr;
    os_mutex mutex_;
    mp4_file_info file_info_{};
};

using Mp4DemuxerStorage = SharedStorage<Mp4Demuxer, Mp4DemuxerSettings>;

}  // namespace trovix
