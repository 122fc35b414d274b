// Opening an MPEG program or transport stream, DVD material or an elementary stream through mp2_demux, and
// turning what the demuxer reports into the instance's stream tables.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "components/module_kinds.h"
#include "instance/containers/mpeg/mpeg_demuxer.h"
#include "instance/containers/mpeg/private_video.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"
#include "parsers/dv/dv_info.h"

namespace trovix {
namespace {

/// Bounds on what the demuxer's counts are believed up to. ISO/IEC 13818-1 allows no more programs than
/// program numbers, and no more streams in one than PIDs.
constexpr int32_t kMostPrograms = 0x10000;
constexpr int32_t kMostStreams = 0x2000;

constexpr uint32_t kTransportPacketBytes = 188;

/// The registration descriptor (ISO/IEC 13818-1, 2.6.8) of a Blu-ray program: tag 5, length 4, "HDMV".
constexpr uint8_t kHdmvRegistration[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};

/// The demuxer's records are packed: their fields are taken by value.
int64_t as_position(uint64_t value) { return value > INT64_MAX ? INT64_MAX : static_cast<int64_t>(value); }

mpeg_demux_settings demux_settings_of(const mpegInInfo& info) {
    const OpenOptions& options = info.context->options;
    mpeg_demux_settings settings{
        .dvd_menu = static_cast<uint32_t>(info.dvd_menu),
        .dvd_title = static_cast<uint32_t>(info.dvd_title),
        .dvd_language_unit = static_cast<uint32_t>(info.dvd_language_unit),
        .dvd_angle = static_cast<uint32_t>(info.dvd_angle),
        .search_mebibytes = static_cast<uint32_t>(info.demux_setting_b),
        .host_setting = info.demux_setting_a,
        .use_host_io = info.user_io ? 1u : 0u,
        .open = info.io_open,
        .open_w = info.io_open_w,
        .seek = info.io_seek,
        .read = info.io_read,
        .close = info.io_close,
        .handle = info.user_handle,
        .file_length = info.file_length,
    };
    if (options.splitter_instance()) {
        settings.use_split_io = 1;
        settings.split_read = info.split_read;
        settings.split_seek = info.split_seek;
        settings.split_handle = options.io_handle;
    }
    return settings;
}

int32_t open_file(const mpegInInfo& info, const MpegDemuxer& demuxer) {
    const mpeg_dmux_struct& entries = demuxer.entries();
    const Path& name = info.context->file_name;
    if (info.context->options.splitter_instance())
        return entries.mpegDemuxOpen(demuxer.instance(), 0, nullptr);
    if (name.is_wide()) return entries.mpegDemuxOpenW(demuxer.instance(), 0, name.wide().c_str());
    return entries.mpegDemuxOpen(demuxer.instance(), 0, name.narrow().c_str());
}

/// The demuxer tells no reason, so the file is tried once more to tell a missing file from foreign content.
Status report_refused_file(const mpegInInfo& info) {
    const Host& host = info.context->host;
    if (!info.context->options.splitter_instance() &&
        !open_byte_source(file_access_of(info), info.context->file_name)) {
        return host.fail("Unable to open file");
    }
    if (info.context->source.kind.is_ifo)
        return host.fail("No title of the DVD information file can be read");
    return host.fail("No MPEG program, transport or elementary stream found in the file");
}

void take_file_info(mpegInInfo& info, const mpeg_file_info& file) {
    SourceFile& source = info.context->source;
    info.dvd_title_count = file.dvd_title_count;
    info.dvd_angle_count = file.dvd_angle_count;
    if (!info.context->options.splitter_instance()) {
        info.file_length = as_position(file.file_size);
        source.file_data_length = info.file_length;
    }
    info.stream_kind = file.file_kind;
    source.first_data_byte = as_position(file.first_position);
    source.last_data_byte = as_position(file.last_position);
    const bool transport =
        file.file_kind == MPEG_FILE_TRANSPORT && file.transport_packet_size >= kTransportPacketBytes;
    info.ts_packet_extra = transport ? file.transport_packet_size - kTransportPacketBytes : 0;
    source.has_timestamps = (file.flags & MPEG_FILE_HAS_TIMESTAMPS) != 0;
}

bool has_hdmv_registration(const mpeg_program_info& program) {
    if (!program.descriptors || program.descriptors_size <= 11) return false;
    return std::memcmp(program.descriptors, kHdmvRegistration, sizeof kHdmvRegistration) == 0;
}

/// Where a kind of stream goes, and the id whose offset from `base_id` is its bit in the kind's id mask.
struct StreamPlace {
    StreamKind table;
    uint32_t stream_type;
    uint8_t base_id;
    bool by_sub_stream_id;
    uint32_t audio_type = AUDIO_NONE;
};

uint32_t video_stream_type(uint32_t iso_type) {
    switch (iso_type) {
        case ISO_STREAM_MPEG1_VIDEO: return STREAM_MPEG1_VIDEO;
        case ISO_STREAM_MPEG2_VIDEO: return STREAM_MPEG2_VIDEO;
        case ISO_STREAM_MPEG4_VIDEO: return STREAM_MPEG4_VIDEO;
        case ISO_STREAM_AVC: return STREAM_AVC;
        default: return STREAM_UNKNOWN;  // The video set-up refuses it.
    }
}

uint32_t mpeg_audio_stream_type(uint32_t iso_type, uint32_t file_kind) {
    if (iso_type == ISO_STREAM_AAC_LATM)
        return file_kind == MPEG_FILE_ELEMENTARY ? STREAM_AAC_ADTS : STREAM_AAC_LATM;
    if (iso_type == ISO_STREAM_AAC_ADTS) return STREAM_AAC_ADTS;
    return STREAM_MPEG1_AUDIO;
}

/// Null for the streams that the instance does not read; DVD navigation marks the file as VOB material.
std::optional<StreamPlace> place_of(const mpeg_stream_info& stream, uint32_t file_kind, SourceFile& source) {
    switch (stream.kind) {
        case MPEG_KIND_VIDEO:
            return StreamPlace{StreamKind::video, video_stream_type(stream.iso_stream_type), 0xE0, false};
        case MPEG_KIND_HEVC: return StreamPlace{StreamKind::video, STREAM_HEVC, 0xE0, false};
        case MPEG_KIND_MPEG_AUDIO:
            return StreamPlace{StreamKind::mpeg_audio,
                               mpeg_audio_stream_type(stream.iso_stream_type, file_kind), 0xC0, false};
        case MPEG_KIND_AC3: return StreamPlace{StreamKind::ac3, STREAM_AC3, 0x80, true};
        case MPEG_KIND_EAC3: return StreamPlace{StreamKind::ac3, STREAM_EAC3, 0x80, true};
        case MPEG_KIND_DVD_LPCM: return StreamPlace{StreamKind::lpcm, STREAM_DVD_LPCM, 0xA0, true};
        case MPEG_KIND_AES3:
            return StreamPlace{StreamKind::pcm, STREAM_AES3_302M, 0xA0, true, AUDIO_AES3_302M};
        case MPEG_KIND_HDMV_LPCM:
            return StreamPlace{StreamKind::pcm, STREAM_HDMV_LPCM, 0xA0, true, AUDIO_HDMV_LPCM};
        case MPEG_KIND_DTS: return StreamPlace{StreamKind::dts, STREAM_DTS, 0x88, true};
        case MPEG_KIND_SDDS: return StreamPlace{StreamKind::sdds, STREAM_SDDS, 0x90, true};
        case MPEG_KIND_SUBPICTURE:
            return StreamPlace{StreamKind::subpicture, STREAM_DVD_SUBPICTURE, 0x20, true};
        case MPEG_KIND_DVD_PCI:
        case MPEG_KIND_DVD_DSI: source.kind.is_vob = true; return std::nullopt;
        default: return std::nullopt;  // Subtitles, private data, and kinds that the demuxer does not name.
    }
}

std::optional<uint32_t> id_bit(const mpeg_stream_info& stream, const StreamPlace& place) {
    const int id = place.by_sub_stream_id ? stream.sub_stream_id : stream.stream_id;
    const int bit = id - place.base_id;
    if (bit < 0 || bit >= 32) return std::nullopt;
    return static_cast<uint32_t>(bit);
}

/// Raw DV, which the MPEG demuxer passes through as an elementary stream of another kind: the file begins
/// with the header of a DV frame.
bool is_raw_dv(const mpegInInfo& info) {
    if (info.stream_kind != MPEG_FILE_ELEMENTARY || info.context->options.splitter_instance()) return false;
    std::unique_ptr<ByteSource> file = open_byte_source(file_access_of(info), info.context->file_name);
    uint8_t header[512];
    if (!file || file->read_at(0, header) != static_cast<int64_t>(sizeof header)) return false;
    SPL_DV::DVInfo dv;
    return dv.ParseVideo(header);
}

void take_stream(mpegInInfo& info, const mpeg_program_info& program, int32_t program_index,
                 int32_t stream_index, const mpeg_stream_info& stream) {
    if (stream.scrambled || stream.without_data) {
        info.excluded_stream_seen = 1;
        return;
    }
    SourceFile& source = info.context->source;
    // VC-1 (SMPTE RP 227) is read from ASF files only: the picture search knows no VC-1 picture layer.
    if (stream.kind == MPEG_KIND_VIDEO && stream.iso_stream_type == ISO_STREAM_VC1 && !source.is_raw_dv) {
        warn_unread_stream(info, STREAM_VC1, static_cast<uint32_t>(stream_index));
        return;
    }
    if (stream.kind == MPEG_KIND_PRIVATE && is_video_stream_id(stream.stream_id) && !source.is_raw_dv) {
        info.context->host.warn(kPrivateVideoNotRead, static_cast<uint32_t>(stream_index));
        return;
    }
    const std::optional<StreamPlace> place = source.is_raw_dv
                                                 ? StreamPlace{StreamKind::video, STREAM_DV, 0xE0, false}
                                                 : place_of(stream, info.stream_kind, source);
    if (!place) return;
    const bool transport = info.stream_kind == MPEG_FILE_TRANSPORT;
    stream_table_entry entry;
    entry.entry_tag = transport ? program.program_number : 1;
    entry.address = {.program_index = static_cast<uint32_t>(program_index),
                     .stream_index = static_cast<uint32_t>(stream_index),
                     .pid = stream.pid,
                     .stream_id = stream.stream_id,
                     .sub_stream_id = stream.sub_stream_id};
    entry.stream_type = place->stream_type;
    entry.audio_type = place->audio_type;
    // A table that is full takes no more: the stream is skipped.
    if (!add_stream_entry(info, place->table, entry, id_bit(stream, *place))) return;
    if (place->table != StreamKind::video && place->table != StreamKind::subpicture) source.has_audio = true;
    // The one stream of an elementary AC-3 file, whose frames each come after a 16-byte block.
    if (info.stream_kind == MPEG_FILE_ELEMENTARY && stream.kind == MPEG_KIND_AC3 &&
        stream.frame_prefix_bytes == AC3_FRAME_PREFIX_BYTES) {
        info.ac3_frame_prefix = 1;
    }
}

void take_streams(mpegInInfo& info, const MpegDemuxer& demuxer, int32_t program_count) {
    const mpeg_dmux_struct& entries = demuxer.entries();
    const int32_t programs = std::min(program_count, kMostPrograms);
    for (int32_t p = 0; p < programs; ++p) {
        mpeg_program_info program{};
        if (entries.mpegDemuxGetProgramInfo(demuxer.instance(), &program, p) != 0) continue;
        if (has_hdmv_registration(program)) info.context->source.is_hdmv = true;
        const int32_t streams = std::min(int32_t{program.stream_count}, kMostStreams);
        for (int32_t s = 0; s < streams; ++s) {
            mpeg_stream_info stream{};
            if (entries.mpegDemuxGetStreamInfo(demuxer.instance(), &stream, p, s) != 0) continue;
            take_stream(info, program, p, s, stream);
        }
    }
}

/// Which step of making a demuxer failed.
enum class DemuxerFailure : uint8_t { none, load, create, open };

/// A demuxer over the instance's file, opened with the instance's settings; null when a step failed.
std::shared_ptr<MpegDemuxer> new_mpeg_demuxer(const mpegInInfo& info, DemuxerFailure& failure) {
    const mpegInContext& context = *info.context;
    MpegDemuxModule module = load_module<mpeg_dmux_struct>(module_kinds::importer_mp2_demux,
                                                           {context.components.paths, &context.host});
    failure = DemuxerFailure::load;
    if (!module) return nullptr;
    const mpeg_demux_settings settings = demux_settings_of(info);
    mpeg_demuxer* instance = module->mpegDemuxNew(context.host.callbacks(), nullptr, &settings);
    failure = DemuxerFailure::create;
    if (!instance) return nullptr;
    const MpegDemuxer::ParserOptions options{.options = info.demux_options,
                                             .navigation = context.source.kind.is_ifo};
    auto demuxer = std::make_shared<MpegDemuxer>(std::move(module), instance, options);
    failure = DemuxerFailure::open;
    if (open_file(info, *demuxer) != 0) return nullptr;
    failure = DemuxerFailure::none;
    return demuxer;
}

}  // namespace

Status open_mpeg_container(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    DemuxerFailure failure = DemuxerFailure::none;
    std::shared_ptr<MpegDemuxer> demuxer = new_mpeg_demuxer(info, failure);
    switch (failure) {
        case DemuxerFailure::none: break;
        case DemuxerFailure::load: return host.fail("Unable to load MPEG demuxer");
        case DemuxerFailure::create: return host.fail("Unable to create the MPEG demuxer");
        case DemuxerFailure::open: return report_refused_file(info);
    }

    mpeg_file_info file{};
    if (demuxer->entries().mpegDemuxGetFileInfo(demuxer->instance(), &file) != 0) {
        return host.fail("The MPEG demuxer cannot describe the file");
    }
    take_file_info(info, file);
    context.source.is_raw_dv = is_raw_dv(info);
    take_streams(info, *demuxer, file.program_count);
    context.demuxer = std::move(demuxer);
    return kOk;
}

std::shared_ptr<Demuxer> open_second_mpeg_demuxer(const mpegInInfo& info) {
    DemuxerFailure failure = DemuxerFailure::none;
    return new_mpeg_demuxer(info, failure);
}

}  // namespace trovix
