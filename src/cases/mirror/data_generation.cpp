/*
 * Keeps a random id in a one-row table and tells apart "none yet" from a failed read. Reading
 * creates nothing; asking for a made id creates table and id when missing, under one write
 * transaction; renewing replaces the id unconditionally and opens no transaction itself.
 */
#include "cases/mirror/data_generation.hpp"

#include "util/uuid.hpp"

namespace cases::mirror {
namespace {

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS case_data_generation (generation TEXT NOT NULL)";

util::Status write_generation(MirrorConnection& c, const std::string& generation) {
    // Deleting first keeps the table at one row. Only a surrounding transaction keeps the old id
    // if the insert then fails.
    QRV_TRY(run_statement(c, "DELETE FROM case_data_generation"));
    return run_statement(c, "INSERT INTO case_data_generation (generation) VALUES (?1)", generation);
}

}  // namespace

util::Result<std::optional<std::string>> case_data_generation_on(MirrorConnection& c) {
    // Preparing a SELECT on a missing table is an error, so the schema is asked first and a mirror
    // without the table reads as having no generation.
    auto exists = QRV_TRY(Statement::prepare(
        c, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'case_data_generation')"));
    if (!QRV_TRY(exists.step()) || QRV_TRY(exists.int64(0)) == 0) return std::optional<std::string>();
    auto st = QRV_TRY(Statement::prepare(c, "SELECT generation FROM case_data_generation LIMIT 1"));
    if (!QRV_TRY(st.step())) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY(st.text(0)));
}

util::Result<std::string> made_case_data_generation_on(MirrorConnection& c) {
    std::string generation;
    // Outside a transaction the write lock comes before the read, so two connections cannot both
    // find none and each make an id; the later one reads the first one's.
    QRV_TRY_CTX(in_write_transaction(c,
                                     [&]() -> util::Status {
                                         QRV_TRY(c.exec(kCreateTable));
                                         if (auto known = QRV_TRY(case_data_generation_on(c))) {
                                             generation = std::move(*known);
                                             return {};
                                         }
                                         generation = util::new_uuid_v4();
                                         return write_generation(c, generation);
                                     }),
                "case data generation");
    return generation;
}

util::Status renew_case_data_generation_on(MirrorConnection& c) {
    QRV_TRY_CTX(c.exec(kCreateTable), "case data generation");
    return util::context(write_generation(c, util::new_uuid_v4()), "case data generation");
}

}  // namespace cases::mirror
