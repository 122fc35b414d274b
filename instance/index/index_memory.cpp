// The in-memory form of the two indexes: blocks of the host's memory that grow as entries are appended.
#include "instance/context/context.h"
#include "instance/index/index_store.h"

namespace trovix {
namespace {

// With blocks of 9000 video entries, once entry 0 alone has been written, entry 8999 reads back as
// an unset one and entry 9000 fails. Success therefore does not prove that the entry was ever
// written; the store's `count` has to tell that.
template <class Store, class Entry>
Status read_entry(const mpegInInfo& info, const Store& store, int32_t number, Entry& entry,
                  const char* failure) {
    const Entry* stored = store.blocks.find(number);
    if (!stored) return host_of(info).fail(failure, int{number});
    entry = *stored;
    return kOk;
}

// Entries may be written in any order inside the blocks, but only the block right after the last
// one can be added. With two video blocks, 0 to 17999 are there, 26999 adds the third block, and
// 27000 is refused. `count` stays as it was.
template <class Store, class Entry>
Status write_entry(const mpegInInfo& info, Store& store, int32_t number, const Entry& entry,
                   const char* failure) {
    Entry* stored = store.blocks.find_or_add(host_of(info), number);
    if (!stored) return host_of(info).fail(failure);
    *stored = entry;
    return kOk;
}

}  // namespace

Status read_video_index_entry_mem(mpegInInfo& info, int32_t number, video_index_entry& entry) {
    return read_entry(info, info.context->video_index, number, entry, "Invalid video index entry %d");
}

Status write_video_index_entry_mem(mpegInInfo& info, int32_t number, const video_index_entry& entry) {
    return write_entry(info, info.context->video_index, number, entry,
                       "Unable to allocate additional memory for the video indicies");
}

Status get_audio_index_entry_mem(mpegInInfo& info, int32_t number, audio_index_entry& entry) {
    return read_entry(info, info.context->audio_index, number, entry, "Invalid audio index entry %d");
}

Status put_audio_index_entry_mem(mpegInInfo& info, int32_t number, const audio_index_entry& entry) {
    return write_entry(info, info.context->audio_index, number, entry,
                       "Unable to allocate additional memory for the audio indicies");
}

// All four slots are set together, so that what is written through the table is read back from the
// same blocks.
void install_memory_index(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_video_index_entry = read_video_index_entry_mem;
    functions.put_video_index_entry = write_video_index_entry_mem;
    functions.get_audio_index_entry = get_audio_index_entry_mem;
    functions.put_audio_index_entry = put_audio_index_entry_mem;
}

}  // namespace trovix
