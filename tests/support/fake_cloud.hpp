#pragma once
// The fake cloud API for tests: one HTTP server on 127.0.0.1 with an ephemeral port that
// answers the endpoints of the cloud API, keeps every request it received, and can be
// scripted request by request: any status and body, a delay beyond the caller's time limit, a
// dropped connection, a redirect. Cases are keyed by their client uuid, so a repeated POST of
// the same case is no second case. It also plays the object store: presigned URLs point at
// "/storage/<key>?X-Sig=…" on the same server (PUT stores, GET reads with an optional
// "Range: bytes=N-"), for the single upload, the multipart steps and the download URL. It takes
// the announcement events, and scripted GETs let it stand in for the download host as well.
// No test reaches another host.
//
//   test_support::FakeCloud cloud;
//   cloud.script("POST", "/cases", {.status = 409, .body = R"({"error":"quota_exceeded"})"});
//   ... cloud.base_url() ... cloud.requests() ... cloud.case_count()

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace test_support {

class FakeCloud {
public:
    struct Received {
        std::string method;
        std::string target;                 // as sent, percent-encoding kept
        std::vector<std::string> segments;  // the path's segments, each decoded
        std::string query;
        std::string authorization;          // "" when absent
        std::string content_type;
        bool has_content_type = false;
        std::string body;
        std::string range;  // the "Range" header, "" when absent
        std::string user_agent;  // the "User-Agent" header, "" when absent
        int remote_port = 0;     // the client's end of the connection it came on
    };

    struct Reply {
        int status = 200;
        std::string body;
        int delay_ms = 0;      // wait before answering
        bool drop = false;     // close the connection without an answer
        std::string location;  // sent as "Location" (for redirects)
        std::string content_type = "application/json";
        // Written to the connection as it stands in place of an answer, which is then closed:
        // a body cut short, a partial reply at any offset, whatever a test needs.
        std::optional<std::string> raw;
    };

    struct StoredMedia {
        std::string case_external_id;
        std::string media_client_uuid;
        std::string external_id;
        std::string object_key;  // under /storage
        std::string upload_id;   // multipart only
        bool confirmed = false;
    };

    struct StoredCase {
        std::string external_id;
        std::string body;  // the last POST body
        int posts = 0;
    };

    FakeCloud() : FakeCloud(1) {}
    // A fake that keeps a connection open for up to this many requests (one by default).
    explicit FakeCloud(size_t requests_per_connection) {
        server_.set_keep_alive_max_count(requests_per_connection);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.Put(".*", handler);
        server_.Delete(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeCloud() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The next request whose method and decoded path match gets `reply` instead of the normal
    // answer; scripts are used once each, in the order given.
    void script(std::string method, std::string path, Reply reply, int times = 1) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < times; ++i) scripts_.push_back({method, path, reply});
    }

    // While set, every request gets `reply` (a dropped connection, a 503, …) in place of its
    // scripted or normal answer: an outage that lasts until it is cleared with nullopt.
    void set_outage(std::optional<Reply> reply) {
        std::lock_guard lock(mutex_);
        outage_ = std::move(reply);
    }

    // The multipart upload of a media item expires: its upload id is no longer known.
    void expire_upload(const std::string& media_client_uuid) {
        std::lock_guard lock(mutex_);
        if (auto m = media_.find(media_client_uuid); m != media_.end()) m->second.upload_id.clear();
    }

    [[nodiscard]] std::vector<Received> requests() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    [[nodiscard]] size_t request_count() const {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    [[nodiscard]] std::map<std::string, StoredCase> cases() const {
        std::lock_guard lock(mutex_);
        return cases_;
    }
    [[nodiscard]] size_t case_count() const {
        std::lock_guard lock(mutex_);
        return cases_.size();
    }
    [[nodiscard]] std::map<std::string, StoredMedia> media() const {  // by media client uuid
        std::lock_guard lock(mutex_);
        return media_;
    }
    // The bytes stored for a media item (confirmed or not); nullopt when none.
    [[nodiscard]] std::optional<std::string> media_bytes(const std::string& media_client_uuid) const {
        std::lock_guard lock(mutex_);
        auto m = media_.find(media_client_uuid);
        if (m == media_.end()) return std::nullopt;
        auto o = objects_.find(m->second.object_key);
        if (o == objects_.end()) return std::nullopt;
        return o->second;
    }
    // Whether requests() keeps the bodies of object-store requests (on by default); large
    // transfers turn it off so that the log does not hold a second copy of every object.
    void log_storage_bodies(bool on) {
        std::lock_guard lock(mutex_);
        log_storage_bodies_ = on;
    }
    // The quota the confirm replies report.
    void set_quota(uint64_t bytes) {
        std::lock_guard lock(mutex_);
        quota_ = bytes;
    }
    // An object put straight into the store; returns a presigned URL of it.
    std::string put_object(const std::string& key, std::string bytes) {
        std::lock_guard lock(mutex_);
        objects_[key] = std::move(bytes);
        return presigned(key);
    }
    // A media item already uploaded and confirmed for a case, as a download finds it.
    void put_media(const std::string& case_external_id, const std::string& media_client_uuid, std::string bytes) {
        std::lock_guard lock(mutex_);
        StoredMedia& m = media_[media_client_uuid];
        m.case_external_id = case_external_id;
        m.media_client_uuid = media_client_uuid;
        m.external_id = "med-" + std::to_string(++next_id_);
        m.object_key = "obj-" + m.external_id;
        m.confirmed = true;
        objects_[m.object_key] = std::move(bytes);
    }
    // A case as GET "/cases/{external id}" answers it.
    void put_case_detail(const std::string& external_id, std::string detail_json) {
        std::lock_guard lock(mutex_);
        details_[external_id] = std::move(detail_json);
    }

    // A vehicle as the list and GET "/cases/vehicles/{id}" answer it: its list entry (an object
    // with "externalId") and its detail (null: the detail answers 404). Listed in order of
    // addition, `vehicle_page_size` per page.
    void put_vehicle(nlohmann::json summary, std::optional<nlohmann::json> detail = std::nullopt) {
        std::lock_guard lock(mutex_);
        const std::string id = summary.at("externalId").get<std::string>();
        std::erase_if(vehicles_, [&](const auto& v) { return v.first == id; });
        vehicles_.emplace_back(id, std::move(summary));
        if (detail) vehicle_details_[id] = std::move(*detail);
    }
    void set_vehicle_page_size(size_t n) {
        std::lock_guard lock(mutex_);
        vehicle_page_size_ = n;
    }
    [[nodiscard]] size_t vehicle_count() const {
        std::lock_guard lock(mutex_);
        return vehicles_.size();
    }
    [[nodiscard]] bool has_case_detail(const std::string& external_id) const {
        std::lock_guard lock(mutex_);
        return details_.contains(external_id);
    }

private:
    struct Script {
        std::string method;
        std::string path;
        Reply reply;
    };

    static std::string decode(std::string_view s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(s[i]);
            }
        }
        return out;
    }

    static std::string join(const std::vector<std::string>& segs) {
        std::string p;
        for (const auto& s : segs) p += "/" + s;
        return p;
    }

    // Shuts the connection of this request down, found by its two ports, after writing `raw`.
    static void drop_connection(const httplib::Request& req, std::string_view raw = {}) {
        for (int fd = 3; fd < 4096; ++fd) {
            sockaddr_in local{}, peer{};
            socklen_t ll = sizeof local, pl = sizeof peer;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
            if (local.sin_family != AF_INET) continue;
            if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
                while (!raw.empty()) {
                    const ssize_t n = ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    raw.remove_prefix(static_cast<size_t>(n));
                }
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
        }
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Received r;
        r.method = req.method;
        r.target = req.target;
        const std::string raw_path = req.target.substr(0, req.target.find('?'));
        if (const size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
        size_t start = 1;
        while (start <= raw_path.size()) {
            size_t end = raw_path.find('/', start);
            if (end == std::string::npos) end = raw_path.size();
            r.segments.push_back(decode(std::string_view(raw_path).substr(start, end - start)));
            start = end + 1;
        }
        r.authorization = req.get_header_value("Authorization");
        r.has_content_type = req.has_header("Content-Type");
        r.content_type = req.get_header_value("Content-Type");
        r.body = req.body;
        r.range = req.get_header_value("Range");
        r.user_agent = req.get_header_value("User-Agent");
        r.remote_port = req.remote_port;

        std::optional<Reply> scripted;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(r);
            if (!log_storage_bodies_ && !r.segments.empty() && r.segments[0] == "storage") received_.back().body.clear();
            const std::string path = join(r.segments);
            if (outage_) scripted = outage_;
            for (auto it = scripts_.begin(); !scripted && it != scripts_.end(); ++it) {
                if (it->method == r.method && it->path == path) {
                    scripted = it->reply;
                    scripts_.erase(it);
                    break;
                }
            }
        }
        if (scripted) {
            if (scripted->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delay_ms));
            if (scripted->drop || scripted->raw) {
                drop_connection(req, scripted->raw.value_or(""));
                return;
            }
            res.status = scripted->status;
            if (!scripted->location.empty()) res.set_header("Location", scripted->location);
            res.set_content(scripted->body, scripted->content_type.c_str());
            return;
        }
        answer(r, res);
    }

    // The normal answers of the endpoints.
    void answer(const Received& r, httplib::Response& res) {
        const auto& s = r.segments;
        auto json = [&](int status, const nlohmann::json& j) {
            res.status = status;
            res.set_content(j.dump(), "application/json");
        };
        std::lock_guard lock(mutex_);
        if (!s.empty() && s[0] == "storage" && s.size() == 2) return storage(r, res);
        if (s.size() >= 4 && s[0] == "cases" && s[2] == "media") {
            if (media_api(r, res)) return;
        }
        if (r.method == "POST" && s.size() == 2 && s[0] == "announcements" && s[1] == "event") {
            res.status = 204;
            return;
        }
        if (s.empty() || s[0] != "cases") return json(404, {{"error", "not_found"}});
        if (r.method == "POST" && s.size() == 1) {
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            if (body.is_discarded() || !body.is_object() || !body.contains("clientUuid") ||
                !body["clientUuid"].is_string()) {
                return json(400, {{"error", "invalid_body"}});
            }
            const std::string uuid = body["clientUuid"].get<std::string>();
            StoredCase& c = cases_[uuid];
            if (c.external_id.empty()) c.external_id = "srv-" + std::to_string(++next_id_);
            c.body = r.body;
            ++c.posts;
            return json(201, {{"externalId", c.external_id}, {"clientUuid", uuid}, {"status", "saved"}});
        }
        if (s.size() == 2 && s[1] != "vehicles") {
            if (r.method == "GET") {
                auto it = details_.find(s[1]);
                if (it == details_.end()) return json(404, {{"error", "case_not_found"}});
                res.status = 200;
                res.set_content(it->second, "application/json");
                return;
            }
            if (r.method == "DELETE") {
                details_.erase(s[1]);
                res.status = 204;
                return;
            }
        }
        if (s.size() >= 2 && s[1] == "vehicles") {
            if (r.method == "GET" && s.size() == 2) return vehicle_page(r, res);
            if (r.method == "GET" && s.size() == 3) {
                auto it = vehicle_details_.find(s[2]);
                if (it == vehicle_details_.end()) return json(404, {{"error", "vehicle_not_found"}});
                return json(200, it->second);
            }
            if (s.size() == 3 && (r.method == "POST" || r.method == "DELETE")) {
                if (r.method == "DELETE") {
                    std::erase_if(vehicles_, [&](const auto& v) { return v.first == s[2]; });
                    vehicle_details_.erase(s[2]);
                }
                res.status = r.method == "DELETE" ? 204 : 200;
                return;
            }
        }
        if (s.size() == 4 && s[1] == "problems" && r.method == "POST" && (s[3] == "label" || s[3] == "status")) {
            res.status = 200;
            return;
        }
        if (s.size() == 4 && s[2] == "media" && r.method == "DELETE") {
            res.status = 204;
            return;
        }
        json(404, {{"error", "not_found"}});
    }

    // GET "/cases/vehicles?page=N[&placa=P]": the vehicles whose plate equals P (when given).
    void vehicle_page(const Received& r, httplib::Response& res) {
        size_t page = 0;
        std::optional<std::string> plate;
        std::string_view q = r.query;
        while (!q.empty()) {
            const size_t amp = q.find('&');
            const std::string_view kv = q.substr(0, amp);
            q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
            const size_t eq = kv.find('=');
            const std::string key(kv.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : std::string(kv.substr(eq + 1));
            std::replace(value.begin(), value.end(), '+', ' ');
            value = decode(value);
            if (key == "page") page = std::stoul(value);
            if (key == "placa") plate = value;
        }
        std::vector<nlohmann::json> matching;
        for (const auto& [id, v] : vehicles_) {
            if (!plate || (v.contains("plate") && v["plate"] == *plate)) matching.push_back(v);
        }
        nlohmann::json out = {{"vehicles", nlohmann::json::array()}, {"page", page}};
        const size_t from = page * vehicle_page_size_;
        for (size_t i = from; i < matching.size() && i < from + vehicle_page_size_; ++i) out["vehicles"].push_back(matching[i]);
        out["hasNext"] = from + vehicle_page_size_ < matching.size();
        res.status = 200;
        res.set_content(out.dump(), "application/json");
    }

    std::string presigned(const std::string& key) {
        return base_url() + "/storage/" + key + "?X-Sig=secret-" + std::to_string(++next_id_);
    }

    uint64_t stored_bytes() const {
        uint64_t n = 0;
        for (const auto& [k, m] : media_) {
            if (!m.confirmed) continue;
            if (auto o = objects_.find(m.object_key); o != objects_.end()) n += o->second.size();
        }
        return n;
    }

    // The object store behind the presigned URLs.
    void storage(const Received& r, httplib::Response& res) {
        const std::string& key = r.segments[1];
        if (r.method == "PUT") {
            objects_[key] = r.body;
            res.status = 200;
            res.set_header("ETag", "\"etag-" + key + "\"");
            return;
        }
        auto it = objects_.find(key);
        if (r.method != "GET" || it == objects_.end()) {
            res.status = 404;
            return;
        }
        // cpp-httplib answers a "Range" request itself (206 with the asked part) while the
        // status is left to it.
        res.set_content(it->second, "application/octet-stream");
    }

    // The media endpoints; false when the request is none of them.
    bool media_api(const Received& r, httplib::Response& res) {
        const auto& s = r.segments;
        auto json = [&](int status, const nlohmann::json& j) {
            res.status = status;
            res.set_content(j.dump(), "application/json");
            return true;
        };
        const auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
        auto text = [&](const char* k) {
            return body.is_object() && body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string();
        };
        auto confirm_reply = [&] {
            nlohmann::json j = {{"storageUsedBytes", stored_bytes()}};
            if (quota_) j["storageQuotaBytes"] = *quota_;
            return json(200, j);
        };
        auto by_external = [&](const std::string& id) -> StoredMedia* {
            for (auto& [k, m] : media_) {
                if (m.external_id == id) return &m;
            }
            return nullptr;
        };
        const bool start = s.size() == 4 && s[3] == "presign";
        const bool mp_start = s.size() == 5 && s[3] == "multipart" && s[4] == "start";
        if (r.method == "POST" && (start || mp_start)) {
            const std::string uuid = text("mediaClientUuid");
            if (uuid.empty()) return json(400, {{"error", "invalid_body"}});
            StoredMedia& m = media_[uuid];
            m.case_external_id = s[1];
            m.media_client_uuid = uuid;
            if (m.external_id.empty()) m.external_id = "med-" + std::to_string(++next_id_);
            m.object_key = "obj-" + m.external_id;
            if (start) return json(200, {{"url", presigned(m.object_key)}, {"mediaExternalId", m.external_id}});
            m.upload_id = "up-" + std::to_string(++next_id_);
            return json(200, {{"uploadId", m.upload_id}, {"mediaExternalId", m.external_id}});
        }
        if (r.method == "POST" && s.size() == 5 && s[4] == "confirm") {
            StoredMedia* m = by_external(s[3]);
            if (m == nullptr || !objects_.contains(m->object_key)) return json(404, {{"error", "media_not_found"}});
            m->confirmed = true;
            return confirm_reply();
        }
        if (r.method == "POST" && s.size() == 6 && s[4] == "multipart" && s[5] == "part") {
            StoredMedia* m = by_external(s[3]);
            if (m == nullptr || !body.contains("partNumber")) return json(404, {{"error", "media_not_found"}});
            if (text("uploadId") != m->upload_id) return json(404, {{"error", "upload_not_found"}});
            return json(200, {{"url", presigned(m->object_key + ".part" + std::to_string(body["partNumber"].get<int>()))}});
        }
        if (r.method == "POST" && s.size() == 6 && s[4] == "multipart" && s[5] == "complete") {
            StoredMedia* m = by_external(s[3]);
            if (m == nullptr || text("uploadId") != m->upload_id || !body.contains("parts")) {
                return json(404, {{"error", "media_not_found"}});
            }
            std::string whole;
            for (const auto& part : body["parts"]) {
                const std::string key = m->object_key + ".part" + std::to_string(part["partNumber"].get<int>());
                auto o = objects_.find(key);
                if (o == objects_.end() || part["etag"].get<std::string>() != "\"etag-" + key + "\"") {
                    return json(400, {{"error", "invalid_part"}});
                }
                whole += o->second;
            }
            objects_[m->object_key] = std::move(whole);
            m->confirmed = true;
            return confirm_reply();
        }
        if (r.method == "GET" && s.size() == 5 && s[4] == "url") {
            auto it = media_.find(s[3]);
            if (it == media_.end() || !it->second.confirmed) return json(404, {{"error", "media_not_found"}});
            return json(200, {{"url", presigned(it->second.object_key)}});
        }
        return false;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Script> scripts_;
    std::optional<Reply> outage_;
    std::vector<Received> received_;
    std::map<std::string, StoredCase> cases_;
    std::map<std::string, std::string> details_;
    std::vector<std::pair<std::string, nlohmann::json>> vehicles_;
    std::map<std::string, nlohmann::json> vehicle_details_;
    size_t vehicle_page_size_ = 50;
    std::map<std::string, StoredMedia> media_;
    std::map<std::string, std::string> objects_;
    std::optional<uint64_t> quota_;
    int next_id_ = 0;
    bool log_storage_bodies_ = true;
};

}  // namespace test_support
