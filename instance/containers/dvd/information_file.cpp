// Reading a DVD information file at open: the video manager, a title set or a DVD-VR manager.
#include <algorithm>

#include "instance/containers/dvd/dvd_title.h"
#include "parsers/dvd/information_file.h"

namespace trovix {
namespace {

constexpr int64_t kSectorBytes = 2048;
/// Far beyond what an information file holds; what lies behind it is not read.
constexpr int64_t kLargestInformationFile = 64 << 20;

ifo_kind kind_of(ByteSpan start, bool menus) {
    const std::optional<SPL_DVD::InformationKind> kind = SPL_DVD::information_kind(start);
    if (!kind) return ifo_kind::none;
    switch (*kind) {
        case SPL_DVD::InformationKind::video_manager: return ifo_kind::video_manager;
        case SPL_DVD::InformationKind::title_set:
            return menus ? ifo_kind::title_set_menus : ifo_kind::title_set;
        case SPL_DVD::InformationKind::recording_manager: return ifo_kind::recording;
    }
    return ifo_kind::none;
}

Status read_information_file(mpegInInfo& info, DvdTitle& title) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    std::unique_ptr<ByteSource> file = open_byte_source(file_access_of(info), context.file_name);
    if (!file) return host.fail("FindStreams_IFO: IFO file not found");
    int64_t size = kSectorBytes;
    if (!context.options.probe) {
        size = file->size();
        if (size < 0) return host.fail("FindStreams_IFO: Unable to seek to the end of IFO file");
        if (size < kSectorBytes) return host.fail("FindStreams_IFO: IFO file is too small");
        size = std::min(size, kLargestInformationFile);
    }
    if (!title.information.allocate(host, static_cast<size_t>(size)))
        return host.fail("FindStreams_IFO: Unable to allocate memory for the IFO file");
    if (file->read_at(0, title.information.span()) != size)
        return host.fail("FindStreams_IFO: Unable to read from the IFO file");
    title.kind = kind_of(title.information.span(), info.dvd_menu != 0);
    if (title.kind == ifo_kind::none) return host.fail("FindStreams_IFO: Unknown IFO file");
    return kOk;
}

}  // namespace

Status FindStreams_IFO(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.dvd) HostDeleter<DvdTitle>{context.host}(context.dvd);
    context.dvd = nullptr;
    HostPtr<DvdTitle> title = make_hosted<DvdTitle>(context.host);
    if (!title) return context.host.fail("FindStreams_IFO: Unable to allocate memory for the IFO file");
    if (read_information_file(info, *title) != kOk) return kFailed;
    context.dvd = title.release();
    if (context.dvd->kind == ifo_kind::recording) {
        // The demuxer reads the recording behind a DVD-VR manager as the program stream that it is.
        context.source.kind.is_ifo = false;
        return kOk;
    }
    // A title is read through its cells, never through an index of the whole title set.
    context.options.index_mode = false;
    return kOk;
}

}  // namespace trovix
