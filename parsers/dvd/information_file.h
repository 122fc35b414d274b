// What the information files of the DVD-Video and DVD-VR specifications say about the titles behind them.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/io/bytes.h"

namespace trovix::SPL_DVD {

enum class InformationKind { video_manager, title_set, recording_manager };

/// A cell of a title: sectors of its video objects, and how long it plays.
struct DvdCell {
    uint32_t first_sector = 0;
    uint32_t last_sector = 0;       ///< The last sector of its last video object unit.
    uint32_t last_unit_sector = 0;  ///< The first sector of its last video object unit.
    int64_t playback_ticks = 0;
    int64_t playback_frames = 0;
    bool still = false;  ///< It holds its last picture for a still time.
    uint32_t chain = 0;  ///< Which of the title's program chains plays it, an index into `palettes`.
};

struct DvdTitle {
    uint32_t number = 1;
    std::vector<DvdCell> cells;
    uint32_t angle_count = 1;
    std::optional<std::array<uint8_t, 64>> palette;  ///< Of its first program chain.
    /// The subpicture palette of each program chain that plays a cell: 16 entries of 4 bytes.
    std::vector<std::array<uint8_t, 64>> palettes;
};

/// What the host asked for.
struct DvdChoice {
    bool menus = false;
    uint32_t title = 1;
    uint32_t angle = 1;
    uint32_t language_unit = 0;
};

/// The kind, by the identifier at the start of the file; nothing for a file that is none of these.
std::optional<InformationKind> information_kind(ByteSpan file);

/// The titles of a title set, or the menus of a title set or the video manager, each with the cells of the
/// chosen angle. Every read stays inside the bytes; a table that lies outside them gives no title.
std::vector<DvdTitle> read_titles(ByteSpan file, InformationKind kind, const DvdChoice& choice);

}  // namespace trovix::SPL_DVD
