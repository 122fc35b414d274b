/*
 * Creates and destroys the context that holds an instance's private state. The context lives
 * either inside a create block or in an allocation of its own, and in_create_block records which,
 * so that release frees the right memory. Both kinds are built with placement new and ended by an
 * explicit destructor call. Memory comes from the host's callbacks, so allocation and release have
 * to use the same Host.
 */
#include "importer/exports/private_context.h"

#include <new>

#include "importer/open/open_file.h"
#include "instance/context/context.h"

namespace trovix {

// Placement new checks neither size nor alignment, so a context that outgrew the block would
// overwrite what follows it. These asserts stop the build instead.
static_assert(sizeof(mpegInContext) <= sizeof(mpegInBlock::private_storage),
              "the context must fit in the create block");
static_assert(alignof(mpegInContext) <= alignof(uint64_t));

mpegInContext* make_block_context(mpegInBlock& block, const Host& host) {
    auto* context = new (block.private_storage) mpegInContext{.host = host};
    context->in_create_block = true;
    return context;
}

Status alloc_private_context(mpegInInfo& info, const callback_record& callbacks) {
    // A context inside a create block is kept, since replacing the pointer would leave it
    // undestroyed.
    if (info.signature == MPEGIN_SIGNATURE && info.context && info.context->in_create_block) return kOk;
    const Host host(&callbacks);
    void* block = host.allocate(sizeof(mpegInContext));
    if (!block) {
        return host.fail("Unable to allocate %d bytes for decoder private data",
                         static_cast<int>(sizeof(mpegInContext)));
    }
    try {
        info.context = new (block) mpegInContext{.host = host};
    } catch (...) {
        // Nothing owns the raw memory yet if the constructor throws, so it is given back here
        // before the exception goes on.
        host.release(block);
        throw;
    }
    return kOk;
}

Host complete_host_record(mpegInInfo& info) {
    // Source and target are the same record: it is completed in place, and the Host is then made
    // from it.
    init_callback_record(&info.callbacks, &info.callbacks);
    return Host(&info.callbacks);
}

Status ensure_context(mpegInInfo& info) {
    if (info.context) return kOk;
    return alloc_private_context(info, info.callbacks);
}

void release_private_context(mpegInInfo& info) {
    mpegInContext* context = info.context;
    if (!context) return;
    // The pointer is cleared before anything is destroyed, so the record does not show a context
    // that is half gone. A second call then returns at once.
    info.context = nullptr;
    const bool own_block = !context->in_create_block;
    // Copied because the context's own Host ends with the destructor, while the release below
    // still needs one.
    const Host host = context->host;
    drop_stream_states(*context);
    context->~mpegInContext();
    if (own_block) host.release(context);
}

}  // namespace trovix
