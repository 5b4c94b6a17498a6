/*
 * Reads the clean-up and transcription endpoint records from the credential store and hands them
 * to the engine, each gated on its byo switch in the running settings.
 */
#include "app/runtime/own_endpoints.h"

#include <format>

#include "app/runtime/runtime_texts.h"

namespace sprelo {

void start_cleanup_endpoint(Engine& engine, CredentialStore& credentials) {
  if (!engine.settings.byo.cleanup) return;
  const std::optional<EndpointRecord> record = credential_read(credentials, CLEANUP_ENDPOINT_TARGET);
  if (!record) {
    engine_log(engine, "byo: switched on but nothing stored; cleanup unchanged");
    return;
  }
  set_cleanup_endpoint(engine, record);
  engine_log(engine, std::format("byo: endpoint active, routing {}", cleanup_route_word(engine)));
}

void renew_cleanup_endpoint(Engine& engine, CredentialStore& credentials) {
  std::optional<EndpointRecord> record;
  // Unlike the start, an empty record is passed on rather than skipped, so the endpoint follows
  // the switch after each save.
  if (engine.settings.byo.cleanup) record = credential_read(credentials, CLEANUP_ENDPOINT_TARGET);
  set_cleanup_endpoint(engine, record);
  engine_log(engine, std::format("byo: routing now {}", cleanup_route_word(engine)));
}

void sync_stt_endpoint(Engine& engine, CredentialStore& credentials) {
  std::optional<EndpointRecord> record;
  if (engine.settings.byo.stt) record = credential_read(credentials, STT_ENDPOINT_TARGET);
  // Skips the call when nothing is stored and nothing is installed, so an off switch with no
  // endpoint changes nothing.
  if (record || engine.stt_endpoint) set_stt_endpoint(engine, record);
}

}  // namespace sprelo
