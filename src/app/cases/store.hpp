#pragma once
// The App's case store: the mirror connection shared with jobs, opened on a worker at start.
// Opening takes the data key (which may ask the keyring) and the database file (which may be
// busy for up to its busy timeout), so it never runs on the UI thread. The shared handle exists
// from construction on; the worker holds its mutex while it opens, so a job that needs the
// mirror early waits for the open instead of seeing no connection. When the file mirror cannot
// be opened, an in-memory mirror with the same schema takes its place and the outcome says so:
// the user must be told that nothing of the cases survives this run.

#include <chrono>
#include <functional>
#include <string>

#include "cases/mirror/connection.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct MirrorOpenOutcome {
    bool in_memory = false;
    std::string reason;  // why the file mirror could not be opened
    // Case data stored on this computer could not be opened and was set aside (a new data key
    // over existing data, or a damaged mirror replaced): the user is to be told.
    bool case_data_reset = false;
};

using MirrorOpener = std::function<util::Result<cases::mirror::MirrorConnection>()>;

struct CaseStore {
    cases::mirror::SharedConnection mirror = std::make_shared<cases::mirror::SharedMirror>();
    util::BackgroundJob<util::Result<MirrorOpenOutcome>> opening;
    bool in_memory = false;  // known once the opening has reported
    // The key-reset condition: raised once the opening reports MirrorOpenOutcome::case_data_reset;
    // the key-reset notice clears it when the user closes it.
    bool key_reset_notice_open = false;

    CaseStore() = default;
    CaseStore(CaseStore&&) = default;
    CaseStore& operator=(CaseStore&&) = default;
    // An opening still under way is waited for (a few seconds at most): the process must not
    // tear down the database and crypto libraries under it when the window closes early.
    ~CaseStore();
};

inline constexpr auto kShutdownWorkerWait = std::chrono::seconds(5);

// Starts the worker "mirror-open" that fills `store.mirror`; `data_reset`, when given, is asked
// after the opening for MirrorOpenOutcome::case_data_reset.
void start_mirror_open(CaseStore& store, MirrorOpener opener, std::function<bool()> data_reset = {});

// The in-memory replacement, installed under the handle's mutex. Failing to open an in-memory
// database is not a condition the program can run in: it ends the process.
void install_in_memory_mirror(cases::mirror::SharedMirror& shared);

}  // namespace app
