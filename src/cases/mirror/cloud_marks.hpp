#pragma once
// The version of each case the cloud holds, as this computer last knew it: its mark
// (sync/version_mark.hpp), kept in the table cloud_marks by the case's client uuid. A delivery
// writes it as it settles its server id (the fields the delivered payload carried, its drawings
// over those the cloud kept: a POST carries only the captures it adds or changes), and so does
// every copy of the cloud's filed into the store. A backup carries it, so that a version that
// waited to upload when the backup was made goes, once restored, only over the version the cloud
// held then (backup/upload_states.hpp, sync/push_local.hpp). A case without a row is one whose
// cloud version this computer has not learnt since this release keeps them.

#include <optional>
#include <string_view>

#include "cases/mirror/connection.hpp"
#include "cases/sync/version_mark.hpp"

namespace cases::mirror {

// The statements over the table, each prepared on first use and kept: for a writer or reader of
// many cases inside one transaction of the caller.
class CloudMarks {
public:
    explicit CloudMarks(MirrorConnection& c) : c_(c) {}

    // The mark kept for the case; nothing when none is, or it does not read.
    [[nodiscard]] util::Result<std::optional<sync::VersionMark>> of(std::string_view case_client_uuid);
    // The cloud holds `mark` now.
    [[nodiscard]] util::Status keep(std::string_view case_client_uuid, const sync::VersionMark& mark);
    // The cloud took a POST that carried `sent`: its fields, and its drawings over those kept.
    [[nodiscard]] util::Status keep_delivered(std::string_view case_client_uuid, const sync::VersionMark& sent);

private:
    MirrorConnection& c_;
    std::optional<Statement> select_;
    std::optional<Statement> update_;
    std::optional<Statement> insert_;
};

// The cloud holds `mark` of the case now: one statement on the caller's connection.
[[nodiscard]] util::Status keep_cloud_mark(MirrorConnection& c, std::string_view case_client_uuid,
                                           const sync::VersionMark& mark);

}  // namespace cases::mirror
