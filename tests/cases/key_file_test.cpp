// The key file's states and what loading makes of each, with a fake user protection.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/envelope.hpp"
#include "cases/crypto/key_file.hpp"
#include "cases/crypto/sodium.hpp"
#include "fake_protector.hpp"
#include "test_support.hpp"

using namespace cases::crypto;
using cases_test::FakeProtector;
using cases_test::TempDir;
using platform::ProtectFailure;

namespace {

// A fresh config folder with the settings that storing and loading read. The protector is shared
// with env, so a failure set through the vault's pointer takes effect in the next store or load.
struct Vault {
    TempDir dir;
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    VaultEnv env;

    Vault() {
        env.config_dir = dir.path();
        env.protector = protector;
        env.fallback_ikm = default_fallback_ikm();
        // A fixed salt keeps the fallback wrap key the same between store and load; one case
        // changes it to play another machine.
        env.machine_salt = Bytes(32, 0x11);
    }
    [[nodiscard]] std::filesystem::path key_file() const { return dir / kKeyFileName; }
    [[nodiscard]] std::vector<uint8_t> file() const { return cases_test::read_bytes(key_file()); }
    // A key stored by the vault itself (form chosen by the protector's state).
    SecretKey stored_key() {
        // Stores a random key and returns it, so that a test can compare it with what is loaded
        // later. The file takes the 0x02 form while the protector works and the 0x01 form while
        // protect fails.
        SecretKey k;
        random_bytes(k.data(), k.size());
        EXPECT_TRUE(store_data_key(env, dir.path(), key_file(), k).has_value());
        return k;
    }
};

bool only_key_file_in(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != kKeyFileName) return false;
    return true;
}

// Each row prepares a new vault, loads once and checks the state, the report of existing data and
// what became of the file. Unavailable must leave the key file as it was; Created means a new key
// was written and a non-empty old file was set aside.
TEST(KeyFile, LoadOutcomes) {
    struct Case {
        const char* name;
        std::function<std::optional<SecretKey>(Vault&)> setup;  // returns the key that must load, if any
        DataKeyState state;
        bool existing_data;
        bool file_unchanged;  // the key file's bytes are the same after the load
    };
    const Case cases[] = {
        {"missing, empty folder", [](Vault&) { return std::nullopt; }, DataKeyState::Created, false, false},
        {"missing, a mirror with data",
         [](Vault& v) {
             cases_test::write_bytes(v.dir / "cases-mirror-v7.db", {1, 2, 3});
             return std::nullopt;
         },
         DataKeyState::Created, true, false},
        {"0x02 protected form", [](Vault& v) { return v.stored_key(); }, DataKeyState::Loaded, false, true},
        {"0x01 form written while protection failed",
         [](Vault& v) {
             // Protection fails only during the store and works again before the load, so the row
             // shows that a 0x01 file still opens then and is not rewritten.
             v.protector->protect_fails = ProtectFailure::Unavailable;
             auto k = v.stored_key();
             v.protector->protect_fails.reset();
             EXPECT_EQ(v.file().at(0), 0x01);
             return std::optional<SecretKey>(k);
         },
         DataKeyState::Loaded, false, true},
        {"unreadable (a folder in its place)",
         [](Vault& v) {
             // A folder cannot be read as a file, so whether a key exists stays unknown and no new
             // one may be made. The byte comparison is skipped for this row, as there is no
             // regular file.
             std::filesystem::create_directory(v.key_file());
             return std::nullopt;
         },
         DataKeyState::Unavailable, false, true},
        {"protection service unavailable",
         [](Vault& v) {
             v.stored_key();
             // An unavailable service says nothing about the key itself, so the file must stay for
             // a later start. The next row differs only in the failure, Invalid, and there a new
             // key replaces the file.
             v.protector->unprotect_fails = ProtectFailure::Unavailable;
             return std::nullopt;
         },
         DataKeyState::Unavailable, false, true},
        {"protected for someone else",
         [](Vault& v) {
             v.stored_key();
             v.protector->unprotect_fails = ProtectFailure::Invalid;
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
        {"no protection facility for a 0x02 file",
         [](Vault& v) {
             v.stored_key();
             // Without a protector the 0x02 form cannot be opened at all, which is treated like an
             // unavailable service and not like a bad file.
             v.env.protector = nullptr;
             return std::nullopt;
         },
         DataKeyState::Unavailable, false, true},
        {"a lone 0x02 byte",
         [](Vault& v) {
             cases_test::write_bytes(v.key_file(), {0x02});
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
        {"empty file",
         [](Vault& v) {
             // An empty file leads to a new key, but the check for a copy set aside is skipped,
             // since there are no bytes to keep.
             cases_test::write_bytes(v.key_file(), {});
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
        {"unknown first byte",
         [](Vault& v) {
             cases_test::write_bytes(v.key_file(), {0x07, 1, 2, 3});
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
        {"one flipped byte, with a mirror on disk",
         [](Vault& v) {
             v.stored_key();
             auto bytes = v.file();
             // The middle of the file lies past the form byte, so the file still reads as 0x02 and
             // the damage shows only when its content is opened.
             bytes[bytes.size() / 2] ^= 0x01;
             cases_test::write_bytes(v.key_file(), bytes);
             cases_test::write_bytes(v.dir / "cases-mirror-v7.db", {1, 2, 3});
             return std::nullopt;
         },
         DataKeyState::Created, true, false},
        {"set-aside copies and key temporaries are not case data",
         [](Vault& v) {
             // A temporary of a write killed part-way (its process is gone) is removed.
             cases_test::write_bytes(v.dir / "cases-datakey.2147483646.0.tmp", {1});
             // These names begin like case data or the key file but carry the set-aside or
             // temporary ending. If they counted, an otherwise empty folder would be reported as
             // holding existing data.
             cases_test::write_bytes(v.dir / "cases-mirror-v7.db.unreadable-1700000000-1", {1});
             cases_test::write_bytes(v.dir / "cases-mirror-v7.db.unreadable-1700000000-1-wal", {1});
             cases_test::write_bytes(v.dir / "cases-datakey.unreadable-1700000000-1", {1});
             cases_test::write_bytes(v.dir / "cases-datakey.4242.0.tmp", {1});
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
        {"envelope under another machine's fallback key",
         [](Vault& v) {
             // The key is sealed under a wrap key derived with salt 0x22 and loaded with 0x11. The
             // protector opens its layer, but the envelope inside does not open, so a new key is
             // made.
             v.env.machine_salt = Bytes(32, 0x22);
             v.stored_key();
             v.env.machine_salt = Bytes(32, 0x11);
             return std::nullopt;
         },
         DataKeyState::Created, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        std::optional<SecretKey> expected = c.setup(v);
        // Taken after the setup and before the load, since loading may replace the file. A missing
        // file or a folder gives an empty vector, which also switches off the set-aside check
        // below.
        auto before = std::filesystem::is_regular_file(v.key_file()) ? v.file() : std::vector<uint8_t>{};
        CaseDataKey k = load_data_key(v.env);
        EXPECT_EQ(k.state, c.state);
        EXPECT_EQ(k.existing_data_found, c.existing_data);
        if (expected) {
            EXPECT_TRUE(k.key == *expected);
        }
        if (c.file_unchanged && std::filesystem::is_regular_file(v.key_file())) {
            EXPECT_EQ(v.file(), before);
        }
        // Checked for every row, though only the row with the planted temporary could leave it
        // behind.
        EXPECT_FALSE(std::filesystem::exists(v.dir / "cases-datakey.2147483646.0.tmp"));
        if (k.state == DataKeyState::Created && !before.empty()) {
            // A key file that did not open is kept aside byte for byte, not overwritten.
            std::vector<std::vector<uint8_t>> aside;
            for (const auto& e : std::filesystem::directory_iterator(v.dir.path())) {
                const std::string name = e.path().filename().string();
                if (name.starts_with("cases-datakey.unreadable-") && name != "cases-datakey.unreadable-1700000000-1")
                    aside.push_back(cases_test::read_bytes(e.path()));
            }
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(aside[0], before);
        }
        if (k.state == DataKeyState::Created) {
            // The new key is on disk, private, and loads again.
            struct stat st {};
            // The mask drops the file type bits and leaves the permissions, which must be read and
            // write for the owner alone.
            ASSERT_EQ(::stat(v.key_file().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // The setup may have left unprotect failing or the protector removed. Both are put
            // right first, so that the second load judges the new file and not the old fault.
            v.protector->unprotect_fails.reset();
            v.env.protector = v.protector;
            CaseDataKey again = load_data_key(v.env);
            EXPECT_EQ(again.state, DataKeyState::Loaded);
            EXPECT_TRUE(again.key == k.key);
        }
    }
}

// Neither a missing setting nor a folder that cannot be created may end in Created, as the new key
// could not be kept. The second path runs through a regular file, which fails even for root, whom
// permission bits would not stop.
TEST(KeyFile, NoConfigFolderOrUnwritableFolderIsUnavailable) {
    Vault v;
    v.env.config_dir.reset();
    EXPECT_EQ(load_data_key(v.env).state, DataKeyState::Unavailable);

    Vault w;
    cases_test::write_bytes(w.dir / "not-a-folder", {1});
    w.env.config_dir = w.dir / "not-a-folder" / "config";
    EXPECT_EQ(load_data_key(w.env).state, DataKeyState::Unavailable);
}

TEST(KeyFile, FailedWriteLeavesNoTemporaryFile) {
    Vault v;
    std::filesystem::create_directory(v.key_file());  // the rename over it fails
    SecretKey k;
    random_bytes(k.data(), k.size());
    // The store must report the failure to its caller as well as clean up after itself.
    EXPECT_FALSE(store_data_key(v.env, v.dir.path(), v.key_file(), k).has_value());
    for (const auto& e : std::filesystem::directory_iterator(v.dir.path()))
        EXPECT_EQ(e.path().filename(), kKeyFileName) << "left behind: " << e.path();
}

// Stores twice over the same file, first with working protection and then without, and checks the
// form byte of each. The second file is exactly one envelope long, with no protector layer around
// it, and must still be private. Neither write may leave a temporary.
TEST(KeyFile, StoredFormsAndTemporaryFiles) {
    Vault v;
    v.stored_key();
    auto protected_form = v.file();
    ASSERT_FALSE(protected_form.empty());
    EXPECT_EQ(protected_form[0], 0x02);

    v.protector->protect_fails = ProtectFailure::Unavailable;
    v.stored_key();
    auto plain_form = v.file();
    EXPECT_EQ(plain_form.size(), kEnvelopeBytes);
    EXPECT_EQ(plain_form[0], 0x01);
    struct stat st {};
    ASSERT_EQ(::stat(v.key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(only_key_file_in(v.dir.path()));
}

// A key stored before an installation secret exists must load unchanged once there is one, and
// that load also rewrites the file under the new wrap key.
TEST(KeyFile, FallbackWrappedKeyIsRewrappedUnderTheInstallationSecret) {
    Vault v;
    SecretKey k = v.stored_key();  // no installation secret: fallback wrap key
    SecretKey secret;
    random_bytes(secret.data(), secret.size());
    // Set only after the store; earlier, the key would have been sealed under the secret from the
    // start and there would be nothing to rewrap.
    v.env.installation_secret = secret;

    CaseDataKey loaded = load_data_key(v.env);
    ASSERT_EQ(loaded.state, DataKeyState::Loaded);
    EXPECT_TRUE(loaded.key == k);

    // The file now opens under the installation secret's wrap key, not the fallback.
    auto unwrapped = protector_unwrap(v.protector.get(), v.file());
    ASSERT_EQ(unwrapped.status, UnwrapStatus::Ok);
    // The protector layer is taken off first, so the two wrap keys can be tried on the envelope
    // directly. Opening under the new one and failing under the old one proves the file was really
    // rewritten.
    EXPECT_TRUE(open_envelope(unwrapped.envelope.view(), derive_wrap_key(v.env, kContextLabel)).has_value());
    EXPECT_FALSE(open_envelope(unwrapped.envelope.view(), fallback_wrap_key(v.env, kContextLabel)).has_value());
    auto opened = open_sealed(v.env, unwrapped.envelope.view(), kContextLabel);
    ASSERT_TRUE(opened.has_value());
    // Once rewrapped, the envelope no longer asks for it.
    EXPECT_FALSE(opened->needs_rewrap);
}

// Shows which names in the config folder count as case data. The key file, the delete outbox and
// the bookkeeping files do not, whatever they hold, while a mirror with bytes or an outbox with a
// file does. The name cases-delete is counted, so a mere beginning of an excluded name is not
// enough to exclude it.
TEST(KeyFile, ExistenceTest) {
    struct Entry {
        const char* name;
        enum { File, Folder } kind;
        size_t size;  // file bytes, or files inside the folder
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool expected;
    };
    const Case cases[] = {
        {"empty folder", {}, false},
        {"only the key file", {{"cases-datakey", Entry::File, 73}}, false},
        {"non-empty mirror", {{"cases-mirror-v7.db", Entry::File, 10}}, true},
        {"empty outbox folder", {{"cases-outbox", Entry::Folder, 0}}, false},
        {"outbox with a file", {{"cases-outbox", Entry::Folder, 1}}, true},
        {"delete outbox with files", {{"cases-delete-outbox", Entry::Folder, 2}}, false},
        {"media backoff file", {{"cases-media-backoff", Entry::File, 5}}, false},
        {"empty delivered list", {{"cases-delivered.json", Entry::File, 0}}, false},
        {"other program files", {{"settings.json", Entry::File, 50}, {"case-x", Entry::File, 5}}, false},
        {"short name like the bookkeeping", {{"cases-delete", Entry::File, 3}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& e : c.entries) {
            if (e.kind == Entry::File) {
                cases_test::write_bytes(dir / e.name, std::vector<uint8_t>(e.size, 'x'));
            } else {
                std::filesystem::create_directory(dir / e.name);
                // The files inside a folder are empty and named 0, 1 and so on, so an outbox
                // counts by having an entry, not by its size.
                for (size_t i = 0; i < e.size; ++i) cases_test::write_bytes(dir / e.name / std::to_string(i), {});
            }
        }
        EXPECT_EQ(has_case_data(dir.path()), c.expected);
    }
    // A folder that does not exist gives false and not an exception.
    EXPECT_FALSE(has_case_data("/nonexistent/qrv/folder"));
}

// The setting may have blanks around it and hex digits in either case; it must still give the same
// key bytes as the built-in default.
TEST(KeyFile, FallbackIkmSetting) {
    auto parsed = parse_fallback_ikm(" A7195BAA4938FB153BA43FAF96448A31b5b92ce86b4c044914b604fd165c202c\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == default_fallback_ikm());
    EXPECT_FALSE(parse_fallback_ikm("abc").has_value());
    // 63 zeros and a g make 64 characters, the length of the accepted value, so only the last
    // digit is wrong.
    auto bad = parse_fallback_ikm(std::string(63, '0') + "g");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().find("000"), std::string::npos);  // the value is not echoed
}

}  // namespace
