// The container family's context, its titles and stream items, and the operations of the open container.
#pragma once

#include <trovix/container.h>
#include <trovix/module/demuxer.h>

#include <list>
#include <vector>

#include "components/container_modules.h"
#include "platform/host/host_memory.h"
#include "platform/host/ticks.h"
#include "platform/io/bytes.h"
#include "platform/os/path.h"

namespace trovix {

/// Decoder information of the container's kind, of the stream's own headers, and of both merged.
struct StreamDetails {
    video_details video{};
    audio_details audio{};
    subtitle_details subtitle{};
    private_details data{};
};

struct stream_item {
    int64_t sample_count = 0;
    int64_t duration = 0;    ///< 27 MHz ticks.
    stream_format format{};  ///< Its details point at `merged`, its extra data at `extra_data`.
    uint32_t id = 0;
    uint32_t title_index = 0;
    uint32_t stream_index = 0;
    int64_t start_time = 0;
    bool is_video = false, is_audio = false, is_pcm = false, is_subtitle = false;
    bool not_decodable = false;  ///< The adapter says so (a scrambled stream, one without data).
    bool decodable = false;
    bool decodable_but_module = false;  ///< A video stream that the decoder module it needs would decode.
    bool counted = false;               ///< The count comes from reading every sample.
    uint8_t aac_extension = 0;
    double ticks_per_sample = 0;  ///< Per frame, or per audio sample frame.
    double stream_rate = 0;
    double container_rate = 0;
    uint32_t view_count = 0;
    int64_t first_frame_time =
        -1;  ///< Of an AVI/Matroska or ASF video stream, found at its first seek by number.
    HostBuffer extra_data;
    /// Of LOAS/LATM audio: the first frame, whose StreamMuxConfig configures every decoder of the stream, as
    /// the frames after it may refer to it (useSameStreamMux) and a seek may start the decoder there.
    HostBuffer mux_config_frame;
    HostBuffer descriptor;
    HostBuffer record;  ///< The demuxer's own record of the stream.
    StreamDetails merged;
    StreamDetails headers;
    StreamDetails container;
};

struct title_item {
    int64_t duration = 0;
    HostBuffer record;
    std::vector<HostPtr<stream_item>> streams;
};

/// The seek of a stream instance: both answers are 27 MHz times.
struct SeekTimes {
    int64_t resume = -1;
    int64_t target = -1;
};

struct ContainerOps {
    void (*close)(trovixContext& context) = nullptr;
    uint32_t (*video_seek)(trovixContext&, stream_instance&, tvx_seek_settings_t&, SeekTimes&) = nullptr;
    uint32_t (*audio_seek)(trovixContext&, stream_instance&, tvx_seek_settings_t&, SeekTimes&) = nullptr;
    uint32_t (*subtitle_seek)(trovixContext&, stream_instance&, tvx_seek_settings_t&, SeekTimes&) = nullptr;
    uint32_t (*parser_create)(trovixContext&, stream_instance&) = nullptr;
    void (*parser_free)(trovixContext&, stream_instance&) = nullptr;
    void (*sleep)(trovixContext&, stream_instance&) = nullptr;
    uint32_t (*wake)(trovixContext&, stream_instance&) = nullptr;
};

}  // namespace trovix

struct trovixContext {
    explicit trovixContext(const callback_record* callbacks) : host(callbacks) {}

    trovix::ComponentPathTable paths;
    trovix::DemuxerModuleTable demuxers;
    trovix::DecoderAvailability decoders{};
    tvx_open_settings_t open_settings{};
    uint32_t container_type = CONTAINER_NONE;
    bool wide_name = false;
    bool kvb = false;
    uint64_t file_value = 0;
    std::vector<trovix::HostPtr<trovix::title_item>> titles;
    void* demuxer = nullptr;  ///< The module's instance for the open file.
    trovix::ContainerOps ops;
    std::list<stream_instance*> streams;
    trovix::Host host;
    tvx_hooks_t hooks{};
    char message[2048] = {};  ///< The text of the prints that the modules make through the lookup.

    bool is_open() const { return ops.close != nullptr; }
    uint32_t open_flags() const { return open_settings.flags; }
    uint32_t fail(uint32_t code, const char* format, trovix::PrintArgument auto... arguments) const {
        host.fail(format, arguments...);
        return code;
    }
};

namespace trovix {

/// The lookup that the AVI/Matroska demuxer takes in place of a callback record; its handle is the context.
trovix_function find_callback_by_name(void* handle, const char* name);

// File open and close.
uint32_t open_trovix_file(trovixContext& context, const Path& name, const tvx_open_settings_t* settings);
void close_trovix_file(trovixContext& context);
/// The kind that an extension decides, 0 when it decides nothing; sets the context's kvb flag.
uint32_t container_from_extension(trovixContext& context, const Path& name);

// The adapters. Each puts the container operations in place once its demuxer module is loaded and answers
// TVX_OK or the code of its failure; open_trovix_file closes what a failed one opened.
uint32_t open_container_mp2(trovixContext& context, const Path& name);
uint32_t open_container_mp4(trovixContext& context, const Path& name);
uint32_t open_container_mxf(trovixContext& context, const Path& name);
uint32_t open_container_asf(trovixContext& context, const Path& name);
uint32_t open_container_dmf(trovixContext& context, const Path& name);
uint32_t save_index(trovixContext& context, bufstream* output);

/// What the adapters share: a title and a stream item built from the demuxer's records.
title_item* add_title(trovixContext& context, ByteSpan record, uint32_t& result);
stream_item* add_stream_item(trovixContext& context, title_item& title, ByteSpan record, uint32_t title_index,
                             uint32_t stream_index, uint32_t& result);
/// Copies at most `limit` bytes of a descriptor; a size beyond it is cut to it.
uint32_t copy_descriptor(trovixContext& context, stream_item& item, const uint8_t* bytes, int32_t size,
                         size_t limit);
/// Ticks per sample of a seek by number; -1 with a message when the rate it asks for is not known.
double get_seek_rate(trovixContext& context, const stream_item& item, const tvx_seek_settings_t& seek);
/// (duration + 0.5) / ticks per sample, or 0 when the stream has no rate (it could not be described).
int64_t count_of(int64_t duration, double ticks_per_sample);
/// One AAC frame's samples, the extension's delay included, to take off a count or duration.
int64_t aac_frame_samples(const stream_item& item);

// Stream items and the information records.
uint32_t build_stream_item(trovixContext& context, stream_item& item, const stream_format& format);
/// Settles whether a video item can be decoded with the modules present, after its type or views changed.
void require_video_module(const trovixContext& context, stream_item& item);
double frame_duration_to_27mhz(int64_t duration);
title_item* find_title_item(trovixContext& context, int32_t index);
stream_item* find_stream_item(trovixContext& context, int32_t title, int32_t stream);
void get_container_info(const trovixContext& context, tvx_container_info_t& info);
void get_title_info(const title_item& title, tvx_title_info_t& info);
void get_stream_info(const stream_item& item, tvx_stream_info_t& info);

inline bool is_video_type(uint32_t type) { return type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST; }
inline bool is_audio_type(uint32_t type) { return type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST; }
bool is_subtitle_type(uint32_t type);
inline bool is_aac_type(uint32_t type) { return type >= STREAM_AAC_RAW && type <= STREAM_AAC_ADTS; }

}  // namespace trovix
