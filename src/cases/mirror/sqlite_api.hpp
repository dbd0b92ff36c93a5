#pragma once
// The SQLite API of the mirror: SQLCipher's build of it. The benchmark compiles the same mirror
// statements against plain SQLite (QRV_PLAIN_SQLITE) in a separate program, since the two
// libraries export the same symbols and cannot share one process.

#ifdef QRV_PLAIN_SQLITE
#include <sqlite3.h>
#else
#include <sqlcipher/sqlite3.h>
#endif
