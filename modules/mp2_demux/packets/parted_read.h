// Reading a long span of a file in parts on a few threads at once. Most of the time of a long read out of the
// system's cache goes to the copy into the buffer, which one thread does at some 7 GB/s; several share it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/io/byte_source.h"

namespace trovix::mp2 {

/// A few helper threads, started at the first read that needs them, each of which reads parts of a span
/// beside the thread that asks. That thread reads parts too, whichever thread is free first taking the next,
/// so that a read does not wait for a helper that a busy machine is slow to run. Helpers that have had
/// nothing to do for `idle_life` end, and the next read starts them again; the others are joined with the
/// object.
class PartedReader {
public:
    /// Helper threads at most, beside the one that asks.
    static constexpr size_t kMostHelpers = 5;
    /// Parts are of this size at least; a span has no more than kMostParts of them.
    static constexpr size_t kPartSize = 512 << 10;
    static constexpr size_t kMostParts = 16;
    /// How long the thread that asks waits for the helpers' last parts before it sleeps.
    static constexpr std::chrono::microseconds kLongestSpin{200};
    static constexpr std::chrono::milliseconds kIdleLife{1000};

    explicit PartedReader(std::chrono::milliseconds idle_life = kIdleLife) : idle_life_(idle_life) {}
    PartedReader(const PartedReader&) = delete;
    PartedReader& operator=(const PartedReader&) = delete;
    ~PartedReader() { stop_helpers(); }

    /// What `source.read_at(position, buffer)` gives, for a source that reads at a position from several
    /// threads at once: the bytes up to the first part that came short (the end of the file), or negative
    /// when a part before it failed. A short span, or one where no helper could be started, is read at once.
    int64_t read_at(ByteSource& source, int64_t position, std::span<uint8_t> buffer);

    /// The helpers that have not ended.
    size_t running_helpers();

private:
    struct Job {
        ByteSource* source = nullptr;
        int64_t position = 0;
        std::span<uint8_t> buffer;
        size_t part_size = 0;
        size_t parts = 0;
    };

    /// Whether there are helpers, after starting them where none run.
    bool start_helpers();
    void stop_helpers();
    void help(uint64_t done);
    /// Reads the parts that no thread has taken yet; called and left with the lock held.
    void take_parts(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable posted_;    ///< A job or the end for the helpers.
    std::condition_variable finished_;  ///< Every part of the job is read.
    Job job_;
    uint64_t job_number_ = 0;
    size_t next_part_ = 0;
    std::atomic<size_t> parts_read_ = 0;  ///< Changed with the lock held.
    std::array<int64_t, kMostParts> received_{};
    bool stopping_ = false;
    size_t running_ = 0;
    bool unable_ = false;  ///< No helper could be started.
    std::chrono::milliseconds idle_life_;
    std::vector<std::thread> helpers_;
};

}  // namespace trovix::mp2
