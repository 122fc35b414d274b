#include "modules/mp2_demux/packets/parted_read.h"

#include <algorithm>
#include <chrono>

#include "platform/os/os.h"

namespace trovix::mp2 {

size_t PartedReader::running_helpers() {
    const std::lock_guard lock(mutex_);
    return running_;
}

void PartedReader::stop_helpers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
    const std::lock_guard lock(mutex_);
    stopping_ = false;
    running_ = 0;
}

bool PartedReader::start_helpers() {
    if (unable_) return false;
    {
        const std::lock_guard lock(mutex_);
        if (!helpers_.empty() && running_ == helpers_.size()) return true;
    }
    // Some have ended for want of work: all start afresh.
    stop_helpers();
    const size_t cores = get_cpu_count(CpuCount::process_affinity);
    const size_t count = std::min(kMostHelpers, cores - 1);
    helpers_.reserve(count);
    for (size_t helper = 0; helper < count; ++helper) {
        try {
            // Only this thread changes the job number.
            helpers_.emplace_back([this, done = job_number_] { help(done); });
        } catch (...) {
            break;  // The parts are read by the threads that there are.
        }
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    unable_ = helpers_.empty();
    return !unable_;
}

void PartedReader::help(uint64_t done) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!posted_.wait_for(lock, idle_life_, [&] { return stopping_ || job_number_ != done; })) {
            --running_;
            return;
        }
        if (stopping_) return;
        done = job_number_;
        take_parts(lock);
    }
}

void PartedReader::take_parts(std::unique_lock<std::mutex>& lock) {
    while (next_part_ < job_.parts) {
        const size_t part = next_part_++;
        const Job job = job_;
        const size_t offset = part * job.part_size;
        const std::span<uint8_t> piece =
            job.buffer.subspan(offset, std::min(job.part_size, job.buffer.size() - offset));
        lock.unlock();
        const int64_t received = job.source->read_at(job.position + static_cast<int64_t>(offset), piece);
        lock.lock();
        received_[part] = received;
        if (++parts_read_ == job.parts) finished_.notify_one();
    }
}

int64_t PartedReader::read_at(ByteSource& source, int64_t position, std::span<uint8_t> buffer) {
    const size_t part_size = std::max(kPartSize, (buffer.size() + kMostParts - 1) / kMostParts);
    const size_t parts = (buffer.size() + part_size - 1) / part_size;
    if (parts < 2 || !start_helpers()) return source.read_at(position, buffer);
    std::unique_lock lock(mutex_);
    job_ = {
        .source = &source, .position = position, .buffer = buffer, .part_size = part_size, .parts = parts};
    next_part_ = 0;
    parts_read_ = 0;
    ++job_number_;
    posted_.notify_all();
    take_parts(lock);
    // The parts that helpers still read take less time than waking this thread would when they end.
    lock.unlock();
    const auto deadline = std::chrono::steady_clock::now() + kLongestSpin;
    while (parts_read_.load() < parts && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    lock.lock();
    finished_.wait(lock, [&] { return parts_read_ == parts; });
    job_ = {};

    // As one read of the span: it ends at the first part that came short, and fails where a part before
    // that failed.
    int64_t total = 0;
    for (size_t part = 0; part < parts; ++part) {
        const int64_t received = received_[part];
        if (received < 0) return -1;
        total += received;
        if (static_cast<size_t>(received) < std::min(part_size, buffer.size() - part * part_size)) break;
    }
    return total;
}

}  // namespace trovix::mp2
