#pragma once
// The user's own endpoints as the runtime hands them to the engine: the
// clean-up endpoint at start and after every settings save, and the
// transcription endpoint, each only while its switch is on and a record is
// stored under its credential.

#include "core/engine/engine.h"
#include "winshell/credentials.h"

namespace sprelo {

// At start: with byo.cleanup on, installs the stored clean-up endpoint and
// logs "byo: endpoint active, routing {}", or logs "byo: switched on but
// nothing stored; cleanup unchanged". Nothing when the switch is off.
void start_cleanup_endpoint(Engine& engine, CredentialStore& credentials);

// After a settings save: installs the stored clean-up endpoint while the
// switch is on, otherwise removes it; then logs "byo: routing now {}".
void renew_cleanup_endpoint(Engine& engine, CredentialStore& credentials);

// Installs the stored transcription endpoint while byo.stt is on, and
// removes an installed one once the switch is off or nothing is stored.
void sync_stt_endpoint(Engine& engine, CredentialStore& credentials);

}  // namespace sprelo
