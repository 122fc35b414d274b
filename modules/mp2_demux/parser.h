#pragma once

#include <trovix/module/mp2_demux.h>

#include <memory>

#include "modules/mp2_demux/packets/packet_reader.h"

namespace trovix::mp2 {

/// Reads one stream and answers the information codes of the bufstream that it was given.
class Parser {
public:
    /// Takes over the `auxinfo` operation of `packets`, which may be gone before the parser is.
    Parser(const Multiplex& multiplex, const Stream& stream, std::unique_ptr<ByteSource> source,
           const NavigationSink& navigation, bufstream& packets);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser() = default;

    const Multiplex& multiplex() const { return multiplex_; }
    const Stream& stream() const { return stream_; }

    /// Gives the bufstream its former answers back.
    void detach();
    /// To the first packet at or after a byte position.
    virtual Status seek(int64_t position) { return reader_.seek(position); }
    /// Writes the next payload to the bufstream.
    Status push();
    void replace_source(std::unique_ptr<ByteSource> source) { reader_.replace_source(std::move(source)); }

protected:
    /// Fills in the next packet and its timing, which are zeroed; the importer's chunks unless overridden.
    virtual Status next(demux_packet& packet, sample_timing& timing);
    PacketReader& reader() { return reader_; }

private:
    static uint32_t answer(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size);
    uint32_t answer(uint32_t code, std::span<uint8_t> data);
    Status fetch(demux_packet& packet);

    const Multiplex& multiplex_;
    const Stream& stream_;
    PacketReader reader_;
    bufstream& packets_;
    const bufstream_auxinfo_fn former_answers_;
    int64_t stop_position_ = 0;
    int64_t stop_clock_ = -1;
    sample_timing timing_{};
};

}  // namespace trovix::mp2
