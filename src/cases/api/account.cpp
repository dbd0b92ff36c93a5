/*
 * Resolves the cloud base URL and the token one field at a time, stopping at the first source with
 * a non-empty value. The lookups come in through AccountSources, so the same steps run over the
 * system sources or over substitutes. The file is read only when an earlier source left a field
 * open, and the base is checked last, whichever source it came from.
 */
#include "cases/api/account.hpp"

#include "cases/config_folder.hpp"
#include "platform/http_client.hpp"
#include "platform/secret_store.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"

namespace cases::api {
namespace {

constexpr uint64_t kMaxAccountFileBytes = 64 * 1024;

// An empty value counts as absent, so a variable set to "" falls through to the next source.
std::optional<std::string> non_empty(std::optional<std::string> s) {
    if (s && s->empty()) return std::nullopt;
    return s;
}

struct FileFields {
    std::optional<std::string> api_base;
    std::optional<std::string> access_token;
};

// A missing folder or file, or text that cannot be read, gives empty fields and not an error; the
// callers see the same as for a file without these members.
FileFields read_file_fields(const std::optional<std::filesystem::path>& dir) {
    FileFields out;
    if (!dir) return out;
    // With an error code, exists() reports a failed check as false instead of throwing.
    std::error_code ec;
    const auto path = *dir / kAccountFileName;
    if (!std::filesystem::exists(path, ec)) return out;
    auto text = util::read_file(path, kMaxAccountFileBytes);
    if (!text) return out;
    auto v = util::json::parse_strict(*text, 8);
    if (!v || v->kind != util::json::Kind::Object) {
        util::logger("cases::api").warn("{} is not a JSON object; ignored", kAccountFileName);
        return out;
    }
    // A member that is absent, not a string or empty is left out on its own, so one bad field does
    // not cost the other.
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        const util::json::Value* f = v->find(key);
        if (f == nullptr || f->kind != util::json::Kind::String) return std::nullopt;
        return non_empty(f->s);
    };
    out.api_base = text_of("api_base");
    out.access_token = text_of("access_token");
    return out;
}

}  // namespace

AccountSources AccountSources::system() {
    AccountSources s;
    s.env = platform::process_environment();
    s.stored_token = [] { return platform::load_secret_text(kAccessTokenSecret); };
    s.config_dir = config_folder();
    return s;
}

namespace {

// A base URL ready for use: no trailing "/", a URL the HTTP client may request.
std::optional<std::string> usable_base(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (auto ok = platform::http::check_url(base); !ok) {
        util::logger("cases::api").warn("cloud API base URL refused: {}", ok.error());
        return std::nullopt;
    }
    return base;
}

}  // namespace

std::optional<CloudAccount> read_account(const AccountSources& sources) {
    std::optional<std::string> base = sources.env ? non_empty(sources.env(kApiBaseVariable)) : std::nullopt;
    std::optional<std::string> token = sources.env ? non_empty(sources.env(kAccessTokenVariable)) : std::nullopt;
    if (!token && sources.stored_token) {
        // A failing secret store is treated like one without a token, and the file still gets its
        // turn.
        auto stored = sources.stored_token();
        if (stored) token = non_empty(std::move(*stored));
    }
    if (!base || !token) {
        FileFields file = read_file_fields(sources.config_dir);
        if (!base) base = std::move(file.api_base);
        if (!token) token = std::move(file.access_token);
    }
    if (!base || !token) return std::nullopt;
    // A refused base ends the lookup: a bad URL in the environment gives no account even if the
    // file holds a good one.
    base = usable_base(std::move(*base));
    if (!base) return std::nullopt;
    return CloudAccount{std::move(*base), std::move(*token)};
}

std::optional<std::string> read_api_base(const AccountSources& sources) {
    std::optional<std::string> base = sources.env ? non_empty(sources.env(kApiBaseVariable)) : std::nullopt;
    // The secret store is not asked here, since it holds only the token.
    if (!base) base = read_file_fields(sources.config_dir).api_base;
    if (!base) return std::nullopt;
    return usable_base(std::move(*base));
}

std::optional<CloudAccount> system_account() { return read_account(AccountSources::system()); }

std::optional<std::string> system_api_base() { return read_api_base(AccountSources::system()); }

util::Status write_account_file(const std::filesystem::path& config_dir, const CloudAccount& account) {
    std::string out = "{\"api_base\":";
    util::json::write_string(out, account.api_base);
    out += ",\"access_token\":";
    util::json::write_string(out, account.access_token);
    out += "}";
    QRV_TRY_CTX(util::create_private_dir(config_dir), "write account");
    return util::context(util::write_file_atomic(config_dir / kAccountFileName, out, 0600), "write account");
}

}  // namespace cases::api
