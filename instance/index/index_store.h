// Where an instance keeps its two indexes: in blocks of the host's memory, or in the index files.
#pragma once

#include <trovix/importer_info.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "instance/index/index_entries.h"
#include "platform/host/host_memory.h"
#include "platform/host/status.h"
#include "platform/io/file.h"

namespace trovix {

/// Entries in blocks of one size, so that appending never moves any.
template <class Entry, size_t BlockEntries>
class IndexBlocks {
public:
    static constexpr size_t kBlockEntries = BlockEntries;

    bool empty() const { return blocks_.empty(); }
    size_t capacity() const { return blocks_.size() * BlockEntries; }
    /// Null beyond the blocks.
    Entry* find(int64_t number) const {
        if (number < 0 || static_cast<size_t>(number) >= capacity()) return nullptr;
        return &blocks_[number / BlockEntries][number % BlockEntries];
    }
    /// Makes room for the records of the blocks that `entries` entries fill, so that adding those blocks
    /// needs no more than their entries; false when the host has no memory for it.
    bool reserve_blocks(const Host& host, size_t entries) noexcept {
        try {
            take_host(host);
            blocks_.reserve((entries + BlockEntries - 1) / BlockEntries);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
    }
    /// Like find, but a number within the next block adds that block, with unset entries. Null, with nothing
    /// added, when there is no memory for the block or for its record.
    Entry* find_or_add(const Host& host, int64_t number) noexcept {
        if (number >= 0 && number / BlockEntries == blocks_.size()) {
            HostArray<Entry> block;
            if (!block.allocate(host, BlockEntries)) return nullptr;
            std::ranges::fill(block.span(), Entry{});
            try {
                take_host(host);
                blocks_.push_back(std::move(block));
            } catch (const std::bad_alloc&) {
                return nullptr;  // the block goes back to the host with `block`
            } catch (const std::length_error&) {
                return nullptr;
            }
        }
        return find(number);
    }

private:
    using Blocks = std::vector<HostArray<Entry>, HostAllocator<HostArray<Entry>>>;

    /// The records of the blocks are in the host's memory too; a list that holds nothing takes the host.
    void take_host(const Host& host) {
        if (blocks_.capacity() == 0) blocks_ = Blocks(HostAllocator<HostArray<Entry>>(host));
    }

    Blocks blocks_;
};

template <class Entry, size_t BlockEntries>
struct IndexStore {
    IndexBlocks<Entry, BlockEntries> blocks;
    uint32_t count = 0;  ///< Entries written, kept by whoever builds or loads the index.
    Path file_name;      ///< Of an index that is read from its file.
    File file;
    bool reopen_at_wake = false;
};

using VideoIndexStore = IndexStore<video_index_entry, 9000>;
using AudioIndexStore = IndexStore<audio_index_entry, 12500>;

/// Puts the in-memory accessors into the four index slots of the function table.
void install_memory_index(mpegInInfo& info);

// The in-memory accessors. A read beyond the stored blocks fails; a write beyond them appends a block, whose
// other entries read as unset. Each reports its own failure.
Status read_video_index_entry_mem(mpegInInfo& info, int32_t number, video_index_entry& entry);
Status write_video_index_entry_mem(mpegInInfo& info, int32_t number, const video_index_entry& entry);
Status get_audio_index_entry_mem(mpegInInfo& info, int32_t number, audio_index_entry& entry);
Status put_audio_index_entry_mem(mpegInInfo& info, int32_t number, const audio_index_entry& entry);

}  // namespace trovix
