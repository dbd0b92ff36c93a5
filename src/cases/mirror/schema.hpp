#pragma once
// The mirror's schema: four tables and five indexes, every statement conditional, so the batch
// runs on every open and changes nothing on an existing mirror. A schema change takes a new
// file name (older files are removed, never migrated).

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

extern const char* const kSchemaBatch;

// Executes the schema batch.
[[nodiscard]] util::Status apply_schema(MirrorConnection& c);

// Write-ahead logging and a 3,000 ms busy timeout; failures are ignored (the connection still works).
void apply_connection_settings(MirrorConnection& c);

// The clean-up that ends every writer that can remove diagnostics: cached case details with a
// server id whose diagnostic is gone (by server id, or by a non-empty client uuid).
extern const char* const kDeleteOrphanCaseDetails;

}  // namespace cases::mirror
