// The ASF demuxer module (asf_demux) as an instance's Demuxer, positioned by time.
#pragma once

#include <trovix/module/asf_demux.h>

#include "components/module_loader.h"
#include "instance/reader/demuxer.h"

namespace trovix {

using AsfDemuxModule = LoadedModule<asf_dmux_struct>;

class AsfDemuxer final : public Demuxer {
public:
    /// Takes over an instance of the module, which it closes and frees.
    AsfDemuxer(AsfDemuxModule module, void* handle) : module_(std::move(module)), handle_(handle) {}
    ~AsfDemuxer() override;
    AsfDemuxer(const AsfDemuxer&) = delete;
    AsfDemuxer& operator=(const AsfDemuxer&) = delete;

    void* handle() const override { return handle_; }
    const asf_dmux_struct& entries() const { return module_.entries; }

    uint32_t new_parser(ParserLink& link) override;
    bool add_stream(ParserLink& link) override;
    void free_parser(ParserLink& link) override;
    /// Positions on the object presented at the request's time (27 MHz), key frame or not. The answer's
    /// target time is the time asked, its key time the time of the object found.
    demux_seek_result seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) override;
    void sleep_parser(ParserLink& link) override;
    bool wake_parser(ParserLink& link) override;

private:
    AsfDemuxModule module_;
    void* handle_;
};

}  // namespace trovix
