// The two index files beside a media file: a header that names the stream, then one record per picture
// (".vdx") or per audio frame (".adx"), laid out as the in-memory entries. All values are little-endian.
#pragma once

#include <trovix/base.h>

#include <optional>

#include "instance/index/index_entries.h"

namespace trovix {

inline constexpr char kVideoIndexTag[4] = {'V', 'I', 'N', 'F'};
inline constexpr char kAudioIndexTag[4] = {'A', 'I', 'N', 'F'};

#pragma pack(push, 1)
struct video_index_header {
    char tag[4];
    uint32_t header_size;
    uint32_t stream_kind;  ///< Of the media file: below MPEGIN_KIND_TRANSPORT a program stream.
    uint32_t stream_id;
    uint32_t pid;
    uint32_t cadence;  ///< `IndexCadence`
    uint8_t reserved[76];
    uint32_t config_word;
    uint8_t config_bytes[150];
};

struct audio_index_header {
    char tag[4];
    uint32_t header_size;
    uint32_t stream_kind;
    uint32_t stream_id;
    uint32_t sub_stream_id;
    uint32_t pid;
    uint32_t audio_type;
    uint8_t reserved[80];
    uint32_t format_size;  ///< Bytes of `format` in use, at most 84.
    uint8_t format[84];
    uint32_t private_header_size;  ///< Bytes of `private_header` in use, at most 8.
    uint8_t private_header[8];
};
#pragma pack(pop)

TROVIX_ASSERT_SIZE(video_index_header, 254);
TROVIX_ASSERT_OFFSET(video_index_header, cadence, 20);
TROVIX_ASSERT_OFFSET(video_index_header, config_word, 100);
TROVIX_ASSERT_OFFSET(video_index_header, config_bytes, 104);
TROVIX_ASSERT_SIZE(audio_index_header, 208);
TROVIX_ASSERT_OFFSET(audio_index_header, audio_type, 24);
TROVIX_ASSERT_OFFSET(audio_index_header, format_size, 108);
TROVIX_ASSERT_OFFSET(audio_index_header, format, 112);
TROVIX_ASSERT_OFFSET(audio_index_header, private_header_size, 196);
TROVIX_ASSERT_OFFSET(audio_index_header, private_header, 200);

/// How the pictures of the video index are shown, by the frame rate and pulldown of the stream.
enum IndexCadence : uint32_t {
    kCadenceNone = 0,                 ///< Every picture is shown as coded.
    kCadencePulldown = 1,             ///< Repeated fields, the first picture without one.
    kCadencePulldownExtraFirst = 2,   ///< Repeated fields, the first picture with one.
    kCadenceFrameDoubled = 4,         ///< Progressive frames at rate code 7, each shown twice.
    kCadenceFrameDoubledExtra = 5,    ///< The same, the first picture with an extra field.
    kCadenceFieldsDoubledExtra = 6,   ///< Read like 7; written by other producers.
    kCadenceFrameDoubledExtra25 = 7,  ///< Rate code 6, each frame shown twice, the first with an extra field.
};

/// Cadences under which the first picture shows an extra field.
constexpr bool cadence_has_extra_first_field(uint32_t cadence) {
    return cadence == kCadencePulldownExtraFirst || cadence == kCadenceFrameDoubledExtra ||
           cadence == kCadenceFieldsDoubledExtra || cadence == kCadenceFrameDoubledExtra25;
}

/// Where record `number` starts in its file; 64-bit so that no record number can wrap.
template <class Header, class Entry>
constexpr int64_t index_record_offset(uint32_t number) {
    return int64_t{sizeof(Header)} + int64_t{sizeof(Entry)} * int64_t{number};
}

/// The whole records in a file of `file_size` bytes; nothing for a file shorter than its header or with more
/// records than an index can number.
template <class Header, class Entry>
constexpr std::optional<uint32_t> index_record_count(int64_t file_size) {
    if (file_size < int64_t{sizeof(Header)}) return std::nullopt;
    const int64_t count = (file_size - int64_t{sizeof(Header)}) / int64_t{sizeof(Entry)};
    if (count > int64_t{INT32_MAX}) return std::nullopt;
    return static_cast<uint32_t>(count);
}

}  // namespace trovix
