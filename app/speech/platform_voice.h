// The computer's own voice for "소리로 듣기": speech-dispatcher on Linux, SAPI on Windows, none
// elsewhere (the browser page reads with the browser's voice). The engine connects when it is
// first asked for a Korean voice, so a game that never reads aloud never starts a speech service.
#pragma once

#include "speech/voice_reader.h"

VoiceEngine platform_voice();
