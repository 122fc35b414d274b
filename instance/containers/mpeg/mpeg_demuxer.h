// The MPEG demuxer module (mp2_demux) as an instance's Demuxer: program and transport streams, DVD material
// and elementary streams, positioned by byte.
#pragma once

#include <trovix/module/mp2_demux.h>

#include "components/module_loader.h"
#include "instance/reader/demuxer.h"

namespace trovix {

using MpegDemuxModule = LoadedModule<mpeg_dmux_struct>;

class MpegDemuxer final : public Demuxer {
public:
    /// What each new parser is given.
    struct ParserOptions {
        uint32_t options = 0;     ///< The host's `demux_options`.
        uint8_t option_byte = 0;  ///< Handed on unread by our module.
        bool navigation = false;  ///< A DVD title: the parsers hand over the navigation packets they pass.
    };

    /// Takes over an instance of the module, which it closes and frees.
    MpegDemuxer(MpegDemuxModule module, mpeg_demuxer* handle, const ParserOptions& options)
        : module_(std::move(module)), handle_(handle), options_(options) {}
    ~MpegDemuxer() override;
    MpegDemuxer(const MpegDemuxer&) = delete;
    MpegDemuxer& operator=(const MpegDemuxer&) = delete;

    void* handle() const override { return handle_; }
    mpeg_demuxer* instance() const { return handle_; }
    const mpeg_dmux_struct& entries() const { return module_.entries; }

    uint32_t new_parser(ParserLink& link) override;
    bool add_stream(ParserLink& link) override;
    bool remove_stream(ParserLink& link) override;
    void free_parser(ParserLink& link) override;
    demux_seek_result seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) override;
    void sleep_parser(ParserLink& link) override;
    bool wake_parser(ParserLink& link) override;
    std::optional<int64_t> update_file_size(ParserLink& link, int64_t length) override;
    void set_first_split_read(ParserLink& link, void* io_handle) override;

private:
    MpegDemuxModule module_;
    mpeg_demuxer* handle_;
    ParserOptions options_;
};

/// The navigation callbacks of a DVD title's parsers: they keep the latest packet in the link, which is
/// their context, and drop what does not fit.
void copy_nav_pci(void* link, const uint8_t* bytes, uint32_t count);
void copy_nav_dsi(void* link, const uint8_t* bytes, uint32_t count);

}  // namespace trovix
