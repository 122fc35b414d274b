/*
 * Gathers NAL units into access units, guided by what the derived class's examine() says of each.
 * Pushed bytes wait in scanner_ until next() or end_unit() pulls units through take(), which adds
 * them to building_; close_picture() moves a picture that has a slice to ready_. finish() has to
 * come after the last bytes, since a picture otherwise closes only when a later unit begins
 * another or the size limit is passed.
 */
#include "modules/video_core/nal_picture_splitter.h"

#include <algorithm>

#include "parsers/base/start_code.h"

namespace trovix::vdec {

void NalPictureSplitter::end_unit() {
    scanner_.end_unit();
    read_units();
}

void NalPictureSplitter::finish() {
    end_unit();
    close_picture();
}

std::optional<CodedPicture> NalPictureSplitter::next() {
    read_units();
    if (ready_.empty()) return std::nullopt;
    CodedPicture picture = std::move(ready_.front());
    ready_.pop_front();
    return picture;
}

void NalPictureSplitter::restart() {
    scanner_.reset();
    building_ = {};
    open_ = has_slice_ = false;
    ready_.clear();
    forget_position();
}

size_t NalPictureSplitter::start_code_length(std::span<const uint8_t> unit) {
    return SPL::annex_b_start_code_length(unit);
}

void NalPictureSplitter::read_units() {
    while (const auto unit = scanner_.next()) take(*unit);
}

void NalPictureSplitter::take(const NalUnitView& unit) {
    Examined examined = examine(unit);
    const bool starts_picture = examined.role == NalRole::opens_unit || examined.role == NalRole::first_slice;
    // Parameter sets ahead of a first slice find has_slice_ false once they have opened the unit,
    // so they and the slice share one picture.
    if ((starts_picture && has_slice_) || building_.bytes.size() + unit.bytes.size() > kMaxPictureBytes) {
        close_picture();
    }
    if (!open_) {
        open_ = true;
        // The 00 00 01 itself: a zero byte before it may end the unit before, in a piece of its own.
        building_.offset = unit.offset + start_code_length(unit.bytes) - SPL::kStartCodePrefixSize;
    }
    building_.bytes.insert(building_.bytes.end(), unit.bytes.begin(), unit.bytes.end());
    building_.has_parameter_sets |= examined.parameter_set;
    if (examined.message)
        building_.messages.insert(building_.messages.end(), unit.bytes.begin(), unit.bytes.end());
    if (examined.role == NalRole::first_slice) {
        building_.facts = std::move(examined.picture);
        has_slice_ = true;
    } else if (examined.role == NalRole::slice && has_slice_) {
        uint32_t& type = building_.facts.record.picture_type;
        type = std::max(type, examined.slice_type);
    }
}

void NalPictureSplitter::close_picture() {
    // Headers with no picture after them have been parsed; their bytes go with the next picture.
    if (has_slice_) {
        complete(building_.facts);
        ready_.push_back(std::move(building_));
        building_ = {};
        open_ = false;
    } else if (building_.bytes.size() > kMaxPictureBytes) {
        building_ = {};
        open_ = false;
    }
    has_slice_ = false;
}

}  // namespace trovix::vdec
