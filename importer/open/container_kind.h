// Which kind of container a file is: by the extension of its name, or by its first bytes.
#pragma once

#include <trovix/stream_types.h>

#include "instance/context/context.h"
#include "platform/io/container_sniff.h"

namespace trovix {

/// Sets the flag of an extension that decides the container and answers true. An extension of ".kvb" only
/// sets its flag, and answers false like every other: the content decides. The whole extension must match,
/// all in lower case or all in upper case.
bool container_type_from_extension(container_kind_flags& kind, const Path& name);

/// The flags of a content test's answer.
void set_kind_from_content(container_kind_flags& kind, uint32_t container);

}  // namespace trovix
