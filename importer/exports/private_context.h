// Making and ending the private context of an importer instance.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/host.h"
#include "platform/host/status.h"

namespace trovix {

/// Makes a new context in the block of `mpegInCreate`, after the record, and answers it.
mpegInContext* make_block_context(mpegInBlock& block, const Host& host);

/**
 * Gives a record of the host's its context, allocated through `callbacks`, unless it is a create block's
 * record that has one. Reports "Unable to allocate %d bytes for decoder private data" and answers kFailed
 * when there is no memory.
 */
Status alloc_private_context(mpegInInfo& info, const callback_record& callbacks);

/// The callbacks of a record that the host owns are completed, and written back.
Host complete_host_record(mpegInInfo& info);
/// alloc_private_context with the record's own callbacks, unless the record has its context.
Status ensure_context(mpegInInfo& info);

/// Destroys the context and, when it was allocated on its own, releases it; the record's pointer is cleared.
void release_private_context(mpegInInfo& info);

/// The answers of the version query.
inline constexpr char kLibraryVersionText[] = "11.5.0.3450";
inline constexpr char kLibraryPlatformText[] = "DURIZADOZU_Z64";

/// Empties the text of `mpegInGetLastErrString`.
void clear_last_error();

/**
 * After the audio decoder has taken a request: when the request changed its output, sets the record's channel
 * count and sample format to match. Answers the export's result, 1 for settings that the loaded decoder must
 * not be given, which it reports.
 */
uint32_t follow_audio_output_change(mpegInInfo& info, uint32_t id, const uint8_t* data, uint32_t size);

}  // namespace trovix
