/*
 * Loads decoder modules as shared objects and wraps the C-style calls of their streams for the
 * tests. A module class looks up its open function, which yields a bufstream that a
 * SubpictureDecoder owns; units, times and palettes go in through it, and records or drawn
 * pictures come out. Commands that should succeed are checked here with EXPECT, so a failure is
 * reported without ending the test. A module must outlive the decoders opened from it, since their
 * code goes away when it is unloaded.
 */
#include "tests/modules_subpicture/subpicture_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace trovix::test {

LoadedModule::LoadedModule(const std::string& base_name) {
    // "subpic_sdec" becomes qv_subpic_sdec.so in the build's folder. RTLD_NOW makes an unresolved
    // function fail here instead of at its first call, and RTLD_LOCAL keeps one module's symbols
    // from serving another.
    const std::string path = std::string(TROVIX_BIN_DIR) + "/qv_" + base_name + ".so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

void* LoadedModule::entry(const char* name) const { return dlsym(handle_, name); }

SubpictureDecoder::SubpictureDecoder(bufstream* stream) : stream_(stream) {
    if (!stream_) throw std::runtime_error("no decoder");
}

SubpictureDecoder::~SubpictureDecoder() {
    // Null after a move; the new owner then closes the stream.
    if (!stream_) return;
    stream_->release(stream_, 0);
    stream_->destroy(stream_);
}

uint32_t SubpictureDecoder::feed(const Unit& unit, size_t piece) const {
    int64_t time = unit.time;
    EXPECT_EQ(command(SUBPICTURE_SET_PACKET_TIME, &time, sizeof time), 0u);
    // A negative end sends no command at all, so the decoder has to find the end by itself.
    if (unit.end >= 0) {
        int64_t end = unit.end;
        EXPECT_EQ(command(SUBPICTURE_SET_PACKET_END, &end, sizeof end), 0u);
    }
    size_t at = 0;
    while (at < unit.bytes.size()) {
        const size_t offered = std::min(piece, unit.bytes.size() - at);
        const uint32_t taken = copy(unit.bytes.data() + at, offered);
        EXPECT_GE(taken, 1u) << "every offer of bytes is taken at least in part";
        EXPECT_LE(taken, offered);
        // Without this a decoder that takes nothing would keep the loop running for ever.
        if (taken == 0) return 0;
        at += taken;
        const uint32_t status = this->status();
        // Bytes left after a whole unit are not offered. With pieces of 5, a unit of 12 bytes goes
        // in as 5, 5 and 2, and the status is asked after each.
        if (status & DECODER_OUTPUT_READY) return status;
    }
    return 0;
}

int64_t SubpictureDecoder::reach() const {
    int64_t time = 0;
    EXPECT_EQ(command(SUBPICTURE_GET_REACH, &time, sizeof time), 0u);
    return time;
}

void SubpictureDecoder::set_palette(const subpicture_palette& palette) const {
    subpicture_palette copy = palette;
    EXPECT_EQ(command(SUBPICTURE_SET_PALETTE, &copy, sizeof copy), 0u);
}

int64_t SubpictureDecoder::set_render_time(int64_t time) const {
    EXPECT_EQ(command(SUBPICTURE_SET_RENDER_TIME, &time, sizeof time), 0u);
    // The command got the address of this parameter, so it now holds the decoder's answer, or the
    // wanted time if nothing was written.
    return time;
}

ShownRecord SubpictureDecoder::shown() const {
    // The command writes a pointer to the decoder's own record, so the size passed is that of a
    // pointer. Copying everything lets a test keep one answer while it asks for another.
    const subpicture_record* record = nullptr;
    EXPECT_EQ(command(SUBPICTURE_GET_SHOWN, &record, sizeof record), 0u);
    ShownRecord copy;
    if (!record) {
        ADD_FAILURE() << "no record handed out";
        return copy;
    }
    copy.flags = record->flags;
    copy.start_time = record->start_time;
    copy.end_time = record->end_time;
    // A null text leaves the optional empty, which differs from an empty text.
    if (record->text) copy.text = record->text;
    for (uint32_t i = 0; i < record->rect_count; ++i) {
        const subpicture_rect& rect = record->rects[i];
        ShownRect& out = copy.rects.emplace_back();
        out.x = rect.x;
        out.y = rect.y;
        out.width = rect.width;
        out.height = rect.height;
        out.pixels.assign(rect.pixels, rect.pixels + size_t{rect.width} * rect.height);
        out.colours.assign(rect.colours, rect.colours + rect.colour_count);
    }
    return copy;
}

uint32_t SubpictureDecoder::render(const frame_desc& picture) const {
    frame_desc copy = picture;
    return command(SUBPICTURE_RENDER, &copy, sizeof copy);
}

SubpicModule::SubpicModule() : module_("subpic_sdec") {
    open_ = reinterpret_cast<open_subpic_stream_fn>(module_.entry("open_MPEGin_Subpic_stream"));
    if (!open_) throw std::runtime_error("no open_MPEGin_Subpic_stream");
}

SubpictureDecoder SubpicModule::open(uintptr_t option) const {
    return SubpictureDecoder(open_(nullptr, option, nullptr));
}

SubtitleModule::SubtitleModule() : module_("subtitle_sdec") {
    open_ = reinterpret_cast<open_subtitle_stream_fn>(module_.entry("open_Subtitle_stream_ex"));
    if (!open_) throw std::runtime_error("no open_Subtitle_stream_ex");
}

// The caller owns a stream returned here; open wraps it at once and throws on null.
bufstream* SubtitleModule::try_open(const stream_format& format) const { return open_(nullptr, 0, &format); }

SubpictureDecoder SubtitleModule::open(const stream_format& format) const {
    return SubpictureDecoder(try_open(format));
}

StreamFormat::StreamFormat(uint32_t stream_type, Bytes extra) : extra_data(std::move(extra)) {
    format.stream_type = stream_type;
}

// The pointers are set on each call, so changes to the extra data are picked up by calling this
// again. They point into this object, which must outlive their use.
const stream_format& StreamFormat::get() {
    format.details = &details;
    format.extra_data_size = static_cast<uint16_t>(extra_data.size());
    format.extra_data = extra_data.empty() ? nullptr : extra_data.data();
    return format;
}

}  // namespace trovix::test
