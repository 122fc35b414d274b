// What libavcodec gives of a file's first audio stream with its decoder started afresh at a packet: the
// reference for a seek in a format whose decoder carries a state that no frame of the stream restores.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/media.h"

struct AVCodecParameters;

namespace trovix::test {

class RestartedDecodes {
public:
    /// Demultiplexes the first audio stream of `path`, and decodes it once from its first packet to learn
    /// which samples each packet gives.
    explicit RestartedDecodes(const std::string& path);
    ~RestartedDecodes();
    RestartedDecodes(const RestartedDecodes&) = delete;
    RestartedDecodes& operator=(const RestartedDecodes&) = delete;

    /// The packet whose samples hold sample frame `sample` of a decode from the start, or -1.
    int packet_of(int64_t sample) const;
    /// `count` sample frames from `sample` on, 16-bit and interleaved, of a decoder started afresh at
    /// `packet`, numbered as a decode from the start numbers them; fewer where the stream ends first.
    Bytes from(int packet, int64_t sample, int64_t count);

private:
    /// The decode from `packet` on, as 16-bit interleaved samples, from the first sample of that packet.
    const Bytes& decode_from(int packet);

    AVCodecParameters* parameters_ = nullptr;
    std::vector<Bytes> packets_;
    std::vector<int64_t> starts_;  ///< The first sample frame that each packet gives, and the total last.
    int channels_ = 0;
    std::map<int, Bytes> decoded_;
};

}  // namespace trovix::test
