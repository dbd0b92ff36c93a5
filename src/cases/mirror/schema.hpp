#pragma once
// The mirror's schema: its tables and their indexes, every statement conditional, so the batch
// runs on every open and changes nothing on an existing mirror but what it lacks: an index added
// here is built on the next open of an older file of the same name. A change to a table takes
// a new file name (older files are removed, never migrated).
//
// Every lookup by id or uuid that the writers and readers make finds its rows through a primary
// key or one of these indexes, so the cost of a save does not grow with the number of cases.

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

extern const char* const kSchemaBatch;

// Executes the schema batch.
[[nodiscard]] util::Status apply_schema(MirrorConnection& c);

// Write-ahead logging and a 3,000 ms busy timeout; failures are ignored (the connection still works).
void apply_connection_settings(MirrorConnection& c);

}  // namespace cases::mirror
