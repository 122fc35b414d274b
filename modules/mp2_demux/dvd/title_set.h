// The video object files of a DVD title set, read as one.
#pragma once

#include "modules/mp2_demux/multiplex.h"
#include "modules/mp2_demux/packets/file_window.h"
#include "parsers/dvd/information_file.h"
#include "platform/io/byte_source.h"

namespace trovix::mp2 {

using SPL_DVD::DvdCell;
using SPL_DVD::DvdTitle;
using SPL_DVD::InformationKind;

/// The names of the files that may hold the video objects behind an information file, in the order in which
/// they join: VTS_01_1.VOB to VTS_01_9.VOB behind VTS_01_0.IFO, VTS_01_0.VOB for its menus, VIDEO_TS.VOB
/// behind VIDEO_TS.IFO, VR_MOVIE.VRO behind VR_MANGR.IFO. In the case of the name given.
std::vector<Path> video_object_names(const Path& information_file, InformationKind kind, bool menus);

/// Those of the names that open, up to the first that does not.
std::vector<Path> existing_files(const FileAccess& access, const std::vector<Path>& names);

/// The files one after the other, as one; null when one of them cannot be opened.
std::unique_ptr<ByteSource> open_joined(const FileAccess& access, const std::vector<Path>& names);

/// The byte ranges of a title's cells in files of that size.
std::vector<Cell> cells_of(const DvdTitle& title, int64_t file_size);

/// Sets the time offsets of the cells, so that each cell's times follow on from the cell before where the
/// file's time stamps jump between them. The multiplex must have its streams.
void join_cell_times(FileWindow& window, Multiplex& multiplex);

}  // namespace trovix::mp2
