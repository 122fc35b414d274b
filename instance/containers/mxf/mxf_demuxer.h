// The MXF demuxer module (mxf_demux) as an instance's Demuxer, positioned by byte.
#pragma once

#include <trovix/module/mxf_demux.h>

#include "components/module_loader.h"
#include "instance/reader/demuxer.h"

namespace trovix {

using MxfDemuxModule = LoadedModule<mpegin_mxf_dmux_struct>;

class MxfDemuxer final : public Demuxer {
public:
    /// Takes over an instance of the module, which it closes and frees.
    MxfDemuxer(MxfDemuxModule module, void* handle) : module_(std::move(module)), handle_(handle) {}
    ~MxfDemuxer() override;
    MxfDemuxer(const MxfDemuxer&) = delete;
    MxfDemuxer& operator=(const MxfDemuxer&) = delete;

    void* handle() const override { return handle_; }
    const mpegin_mxf_dmux_struct& entries() const { return module_.entries; }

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
    MxfDemuxModule module_;
    void* handle_;
};

}  // namespace trovix
