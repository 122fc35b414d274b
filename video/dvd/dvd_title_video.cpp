// The video of a DVD title: where its pictures lie, from the cells of the title.
#include "instance/containers/dvd/dvd_title.h"
#include "video/dvd/dvd_video.h"
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {

Status open_dvd_title(mpegInInfo& info) {
    stream_reader& reader = video_reader_of(info);
    if (build_dvd_cells(info, reader) != kOk) return host_of(info).fail("The DVD title has no cells to play");
    // This comes before the byte range is taken, because both ends of the range are read from the
    // title's cells.
    if (info.context->source.has_audio) trim_cells_without_audio(info, reader);
    const DvdTitle& title = *dvd_of(info);
    VideoTimeline& timeline = video_of(info).timeline;
    timeline.video_start_byte = title.cells[0].first_vobu;
    timeline.video_end_byte = dvd_title_end_byte(title);
    return kOk;
}

// Relies on the start byte that open_dvd_title stored, so that has to succeed first.
Status init_dvd_title_video(mpegInInfo& info) {
    stream_reader& reader = video_reader_of(info);
    reader.seek_stream_reader(video_of(info).timeline.video_start_byte, true);
    if (reader.error) return host_of(info).fail("Failed to initialize buffer");
    if (init_video(info) == kOk) return kOk;
    // Only a missing sequence header is reported here; any other failure of init_video is passed
    // on as kFailed with no message added.
    if (!info.sequence_found) return host_of(info).fail("No sequence header found, unknown file type");
    return kFailed;
}

}  // namespace trovix
