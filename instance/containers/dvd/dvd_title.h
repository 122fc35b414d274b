// A DVD title as its information file describes it: which kind of information file was opened, and the
// cells of the chosen title and angle with their byte ranges and times.
#pragma once

#include <trovix/importer_info.h>

#include <array>

#include "instance/context/context.h"
#include "instance/reader/stream_reader.h"
#include "platform/host/host_memory.h"
#include "platform/host/status.h"
#include "platform/host/ticks.h"

namespace trovix {

/// What the open found at the start of the information file.
enum class ifo_kind : uint32_t {
    none = 0,
    video_manager = 1,
    title_set_menus = 2,
    title_set = 3,
    recording = 4
};

/// One cell of the title. Byte positions count through the title set's video object files as one.
struct dvd_cell {
    bool still = false;  ///< It holds its last picture for a still time.
    int64_t duration = 0;
    int64_t first_vobu = 0;             ///< Of its first video object unit.
    int64_t last_byte = 0;              ///< The last byte of its last video object unit.
    int64_t previous_last_vobu = 0;     ///< Where the last video object unit of the cell before it starts.
    int64_t start_time = kNoTime;       ///< On the title's time line.
    int64_t time_offset = 0;            ///< start_time less the time of its first video object unit.
    std::array<uint8_t, 64> palette{};  ///< Of its program chain's subpictures: 16 entries of 0, Y, Cr, Cb.
};

struct DvdTitle {
    ifo_kind kind = ifo_kind::none;
    HostBuffer information;  ///< The bytes of the information file.
    HostArray<dvd_cell> cells;
    size_t cell_count = 0;
    int64_t start_time = kNoTime;
    int64_t end_time = kNoTime;
};

/// Reads the information file that the open names and learns its kind; the instance keeps its bytes.
Status FindStreams_IFO(mpegInInfo& info);

/// Builds the cell table of the chosen title and angle and positions the reader at the start of each cell
/// to learn its time. Sets the title's start and end times. Fails for a file that gives no cell.
Status build_dvd_cells(mpegInInfo& info, stream_reader& reader);

/// Leaves out a first and a last cell that carry no audio.
void trim_cells_without_audio(mpegInInfo& info, stream_reader& reader);

/// The byte position of the video object unit from which a reader that starts there meets `time`, or -1
/// for none. The reader is left positioned somewhere in the title.
int64_t find_vobu_by_time(mpegInInfo& info, stream_reader& reader, int64_t time);

/// The cell in which `time` of the title's time line lies: the last one when it lies beyond them; null for
/// a title without cells.
const dvd_cell* cell_at_time(const DvdTitle& title, int64_t time);

/// One past the last byte of the title's last cell.
inline int64_t dvd_title_end_byte(const DvdTitle& title) {
    return title.cell_count == 0 ? 0 : title.cells[title.cell_count - 1].last_byte + 1;
}

inline DvdTitle* dvd_of(const mpegInInfo& info) { return info.context ? info.context->dvd : nullptr; }

}  // namespace trovix
