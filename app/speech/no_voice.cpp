/*
 * Answers platform_voice with a default-made VoiceEngine, connected to no speech service.
 */
#include "speech/platform_voice.h"

VoiceEngine platform_voice() {
    return {};
}
