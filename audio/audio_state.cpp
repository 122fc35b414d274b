/*
 * Defines AudioState's member-wise construction and destruction out of line, in one translation
 * unit.
 */
#include "audio/audio_state.h"

namespace trovix {

AudioState::AudioState() = default;
AudioState::~AudioState() = default;

}  // namespace trovix
