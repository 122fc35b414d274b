/*
 * Owns one importer instance and sends the library's messages to standard error as lines that
 * begin with the program's name. The constructor registers the print callbacks with the host as
 * their app pointer, so an error reported inside a library call can reach the host's own list. The
 * usual path is probe, which settles audio_passthrough, then open, which turns the mode into
 * fields of the same record or hands over to the index files.
 */
#include "importer_host.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace mediadump {
namespace {

void print_line(const char* kind, const char* format, va_list arguments) {
    std::fprintf(stderr, "mediadump: %s", kind);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

int print_error(void* app, const char* format, ...) {
    auto* host = static_cast<ImporterHost*>(app);
    va_list arguments;
    va_start(arguments, format);
    // A va_list is used up by one formatting call, so the text goes either to the list or to the
    // stream. The local buffer cuts a held text after 1023 characters.
    if (host && host->holds_errors()) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        host->hold_error(text);
    } else {
        print_line("error: ", format, arguments);
    }
    va_end(arguments);
    return 0;
}

// Ignores the host, so a warning is printed at once even while errors are held.
int print_warning(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_line("warning: ", format, arguments);
    va_end(arguments);
    return 0;
}

int print_information(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_line("", format, arguments);
    va_end(arguments);
    return 0;
}

int print_progress(void*, uint32_t, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_line("", format, arguments);
    va_end(arguments);
    return 0;
}

}  // namespace

ImporterHost::ImporterHost() {
    callback_record callbacks{};
    callbacks.app = this;
    callbacks.err_printf = print_error;
    callbacks.wrn_printf = print_warning;
    callbacks.inf_printf = print_information;
    callbacks.prg_printf = print_progress;
    info_ = mpegInCreate(&callbacks, nullptr);
    // A failure leaves info_ null. probe and open use it unchecked, so the caller has to test
    // info() first.
    if (!info_) std::fputs("mediadump: error: the importer instance could not be made\n", stderr);
}

ImporterHost::~ImporterHost() { mpegInFree(info_); }

void ImporterHost::hold_errors() {
    holding_ = true;
    held_.clear();
}

void ImporterHost::release_errors(bool print) {
    holding_ = false;
    if (print) {
        for (const std::string& text : held_) std::fprintf(stderr, "mediadump: error: %s\n", text.c_str());
    }
    held_.clear();
}

bool ImporterHost::probe(const char* file, bool tell_failure) {
    info_->file_name = file;
    // In pass-through DTS is not refused, and the probe shows which kind of audio is selected; what it
    // refuses for pass-through is told only if the probe fails, and only when asked, as an open that
    // follows tells its own failures.
    info_->audio_passthrough = 1;
    hold_errors();
    const bool probed = mpegInGetInfo(info_) == 0;
    release_errors(tell_failure && !probed);
    info_->audio_passthrough = probed && selects_dts(*info_) ? 1 : 0;
    // The record only borrowed the caller's text, so the pointer is dropped before that text can
    // go away.
    info_->file_name = nullptr;
    return probed;
}

bool selects_dts(const mpegInInfo& info) {
    return info.dts_audio_stream != 0 && info.audio_stream == 0 && info.lpcm_audio_stream == 0 &&
           info.ac3_audio_stream == 0 && info.pcm_audio_stream == 0 && info.amr_audio_stream == 0 &&
           info.wma_audio_stream == 0;
}

std::string index_file_name(const std::string& file, const char* extension) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of("/\\");
    // A dot counts only after the last separator: in "a.b/movie" the dot is at 1 and the slash at
    // 3, so the extension is appended, while "clip.mpg" is cut to "clip" first.
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? file.substr(0, dot) : file) + extension;
}

bool ImporterHost::open(const char* file, Mode mode, bool whole_groups) {
    // Returns before the fields below are set, so whole_groups plays no part here.
    if (mode == Mode::saved) return open_saved(file);
    info_->scan_mode = mode == Mode::index ? 0 : 1;
    // The || binds tighter than the ?:, so either condition gives 1. Index mode with whole_groups
    // thus has scan_mode 0 and use_all_frames 1.
    info_->use_all_frames = mode == Mode::sr || whole_groups ? 1 : 0;
    // Whole groups of pictures are decoded into the library's buffers, never into a frame of the host's.
    if (info_->use_all_frames) info_->use_external_frame = 0;
    info_->quiet_search = 0;
    return mpegInOpen(info_, file) == 0;
}

bool ImporterHost::open_saved(const char* file) {
    const std::string video = index_file_name(file, kVideoIndexExtension);
    const std::string audio = index_file_name(file, kAudioIndexExtension);
    const auto exists = [](const std::string& name) {
        std::FILE* stream = std::fopen(name.c_str(), "rb");
        if (stream) std::fclose(stream);
        return stream != nullptr;
    };
    if (!exists(video) && !exists(audio)) {
        std::fprintf(stderr, "mediadump: error: no index files beside %s; make them with mediadump index\n",
                     file);
        return false;
    }
    info_->file_name = file;
    info_->quiet_search = 0;
    // One index file is enough; null stands for the one that cannot be opened for reading.
    const bool opened = mpegInOpenMPEGIdx(info_, exists(audio) ? audio.c_str() : nullptr,
                                          exists(video) ? video.c_str() : nullptr, 1) == 0;
    info_->file_name = nullptr;
    return opened;
}

}  // namespace mediadump
