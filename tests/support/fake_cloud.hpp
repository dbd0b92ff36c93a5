#pragma once
// The fake cloud API for tests: one HTTP server on 127.0.0.1 with an ephemeral port that
// answers the endpoints of the cloud API, keeps every request it received, and can be
// scripted request by request: any status and body, a delay beyond the caller's time limit, a
// dropped connection, a redirect, each also after the request had its normal effect, or with that
// effect coming only once the delay and the hold are over (a stalled service). Cases are
// keyed by their client uuid, so a repeated POST of the same case is no second case; a DELETE of
// a case's server id takes it away, as a DELETE of a vehicle takes away the vehicle and every case
// its detail lists. It also plays the object store: presigned URLs point at
// "/storage/<key>?X-Sig=…" on the same server (PUT stores, GET reads with an optional
// "Range: bytes=N-"), for the single upload, the multipart steps and the download URL. Stored
// objects and parts are files in a private temporary folder of the fake: a PUT body is written
// there as it arrives, a GET streams from there, and the completion of a multipart upload makes
// the object of hard links to the part files, in order (files are never changed once written,
// so a link is as good as a copy, and costs neither time nor disk). The fake's memory stays the
// same for any object size. Asked to, it files the cases it accepts under vehicles and problems
// as the service does (derive_vehicles_from_cases). It takes the announcement events, and
// scripted GETs let it stand in for the download host as well. No test reaches another host.
//
//   test_support::FakeCloud cloud;
//   cloud.script("POST", "/cases", {.status = 409, .body = R"({"error":"quota_exceeded"})"});
//   ... cloud.base_url() ... cloud.requests() ... cloud.case_count()

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
        int raw_hold_ms = 0;  // how long the connection stays open after `raw` (a stalled reply)
        // Called on the server's thread before the answer goes out: a test holds the request
        // there until it lets it go.
        std::function<void()> hold;
        // The request first has its normal effect (a POSTed case is stored), and its normal
        // answer goes out after the delay and the hold unless the connection is dropped: a
        // request the cloud carried out while its caller gave up.
        bool apply = false;
        // The request has its normal effect only after the delay and the hold, and then its
        // normal answer unless the connection is dropped: a service that stalls and stores a
        // case after its caller gave up, or answers a look-up with what it holds by then.
        bool apply_late = false;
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
        // The case as the POSTs left it, each applied over the last as the service applies them:
        // the diagnostic's own fields ("symptom", "conclusion", "scannerCodes", "vehicleKm",
        // "vehicleDistanceUnit", "capturedAt") take what the POST carries, null when it carries
        // none; "captures" is an object by capture client uuid whose entries ("kind",
        // "annotations", "capturedAt") a POST that carries the capture replaces; the others stay
        // ("captureOrder" lists them in the order they first came). Kept only once
        // answer_case_fetches was called: a fake that keeps every capture's drawings costs the
        // benchmarks that share its process time and memory they do not ask for.
        nlohmann::json state = nlohmann::json::object();
    };

    FakeCloud() : FakeCloud(1) {}
    // A fake that keeps a connection open for up to this many requests (one by default).
    explicit FakeCloud(size_t requests_per_connection) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrv-fake-cloud-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        server_.set_keep_alive_max_count(requests_per_connection);
        // Replies go out as they are written, as a real server sends them: a kept connection
        // must not wait for the client's delayed acknowledgement before the next reply.
        server_.set_tcp_nodelay(true);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body, {}); };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.Put(".*", handler);
        server_.Delete(".*", handler);
        // A PUT with a body is read here: to the object store, into a file as it arrives.
        server_.Put(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            if (req.target.rfind("/storage/", 0) != 0) {
                std::string body;
                read([&body](const char* data, size_t n) {
                    body.append(data, n);
                    return true;
                });
                return handle(req, res, std::move(body), {});
            }
            const std::filesystem::path file = new_file();
            if (!receive_to(file, read)) {
                std::error_code ec;
                std::filesystem::remove(file, ec);
                res.status = 500;
                return;
            }
            handle(req, res, {}, file);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeCloud() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
        // A child forked with a fake of its parent leaves the folder to the parent.
        std::error_code ec;
        if (::getpid() == owner_) std::filesystem::remove_all(dir_, ec);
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
        std::string out;
        for (const auto& file : o->second) out += read_file(file);
        return out;
    }
    // The folder that holds the stored objects and parts, one file each.
    [[nodiscard]] const std::filesystem::path& storage_dir() const { return dir_; }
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
    std::string put_object(const std::string& key, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        store(key, {write_file(bytes)});
        return presigned(key);
    }
    // A media item already uploaded and confirmed for a case, as a download finds it.
    void put_media(const std::string& case_external_id, const std::string& media_client_uuid, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        StoredMedia& m = media_[media_client_uuid];
        set_confirmed(m, false);
        m.case_external_id = case_external_id;
        m.media_client_uuid = media_client_uuid;
        m.external_id = "med-" + std::to_string(++next_id_);
        by_external_[m.external_id] = media_client_uuid;
        m.object_key = "obj-" + m.external_id;
        store(m.object_key, {write_file(bytes)});
        set_confirmed(m, true);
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
    // The plate search lists every vehicle whose plate holds the plate searched for, as the
    // service does, instead of those with exactly that plate.
    void match_plates_within(bool on) {
        std::lock_guard lock(mutex_);
        plates_within_ = on;
    }
    [[nodiscard]] size_t vehicle_count() const {
        std::lock_guard lock(mutex_);
        return vehicles_.size();
    }
    [[nodiscard]] bool has_case_detail(const std::string& external_id) const {
        std::lock_guard lock(mutex_);
        return details_.contains(external_id);
    }
    // The case's copy goes, as a DELETE of it does: for a test that answers that DELETE itself.
    void remove_case_detail(const std::string& external_id) {
        std::lock_guard lock(mutex_);
        details_.erase(external_id);
    }
    // The vehicle's plate becomes `plate` in its list entry and its detail, as an edit made on
    // another computer leaves it.
    void change_vehicle_plate(const std::string& external_id, const std::string& plate) {
        std::lock_guard lock(mutex_);
        for (auto& [id, v] : vehicles_) {
            if (id == external_id) v["plate"] = plate;
        }
        if (auto d = vehicle_details_.find(external_id); d != vehicle_details_.end()) d->second["plate"] = plate;
    }
    // The vehicle goes, as a DELETE of it does: for a test that answers that DELETE itself.
    void remove_vehicle(const std::string& external_id) {
        std::lock_guard lock(mutex_);
        std::erase_if(vehicles_, [&](const auto& v) { return v.first == external_id; });
        vehicle_details_.erase(external_id);
    }

    // From now on the cloud files every case it accepts as the service does: under the vehicle
    // with its plate (made, "veh-N", when none has it) and the problem with its problem's client
    // uuid (made, "prob-N", labelled with the problem's label or else the case's symptom, status
    // "open"; a label or status in the case's problem part replaces the problem's), as that
    // problem's diagnostic; a problem's label and status requests then change the problem, and
    // name a problem it does not know with 404. Vehicles put with put_vehicle are found by plate
    // too.
    void derive_vehicles_from_cases() {
        std::lock_guard lock(mutex_);
        derive_ = true;
    }
    // From now on every case POST also makes the case's copy that GET "/cases/{external id}"
    // answers, in the case record's form, from the case as the POSTs left it (StoredCase::state):
    // its vehicle's plate, make, model and owner and its problem's label and status as the
    // vehicle details hold them when the vehicles are derived, else as the last POST carried them.
    void answer_case_fetches() {
        std::lock_guard lock(mutex_);
        answer_fetches_ = true;
    }
    // A case POST made on another computer: it has the effect of one received. Its server id.
    std::string post_case(const nlohmann::json& body) {
        std::lock_guard lock(mutex_);
        return accept_case(body, body.dump());
    }
    // A DELETE of the case made on another computer.
    void delete_case(const std::string& external_id) {
        std::lock_guard lock(mutex_);
        details_.erase(external_id);
        remove_case(external_id);
    }
    // The copy GET "/cases/{external id}" answers now; nullopt when it answers 404.
    [[nodiscard]] std::optional<nlohmann::json> case_detail(const std::string& external_id) const {
        std::lock_guard lock(mutex_);
        auto it = details_.find(external_id);
        if (it == details_.end()) return std::nullopt;
        return nlohmann::json::parse(it->second);
    }

    // A problem of a vehicle's detail, found by its client uuid; nullopt when none has it.
    [[nodiscard]] std::optional<nlohmann::json> problem(const std::string& client_uuid) const {
        std::lock_guard lock(mutex_);
        for (const auto& [id, detail] : vehicle_details_) {
            if (!detail.contains("problems")) continue;
            for (const auto& p : detail["problems"]) {
                if (p.value("clientUuid", "") == client_uuid) return p;
            }
        }
        return std::nullopt;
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

    // Shuts the connection of this request down, found by its two ports, after writing `raw`
    // and waiting `hold_ms`.
    static void drop_connection(const httplib::Request& req, std::string_view raw = {}, int hold_ms = 0) {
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
                if (hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
        }
    }

    // `body` is the request's body, or, for a PUT to the object store, the file it was written
    // to: that file becomes the object or is deleted.
    void handle(const httplib::Request& req, httplib::Response& res, std::string body,
                const std::optional<std::filesystem::path>& body_file) {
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
        r.body = std::move(body);
        r.range = req.get_header_value("Range");
        r.user_agent = req.get_header_value("User-Agent");
        r.remote_port = req.remote_port;

        std::optional<Reply> scripted;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(r);
            if (body_file && log_storage_bodies_) received_.back().body = read_file(*body_file);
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
            if (scripted->apply) {
                answer(r, res, body_file);
            } else if (body_file && !scripted->apply_late) {
                std::error_code ec;
                std::filesystem::remove(*body_file, ec);
            }
            if (scripted->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delay_ms));
            if (scripted->hold) scripted->hold();
            if (scripted->apply_late) answer(r, res, body_file);
            if (scripted->drop || scripted->raw) {
                drop_connection(req, scripted->raw.value_or(""), scripted->raw_hold_ms);
                return;
            }
            if (scripted->apply || scripted->apply_late) return;
            res.status = scripted->status;
            if (!scripted->location.empty()) res.set_header("Location", scripted->location);
            res.set_content(scripted->body, scripted->content_type.c_str());
            return;
        }
        answer(r, res, body_file);
    }

    // The normal answers of the endpoints.
    void answer(const Received& r, httplib::Response& res, const std::optional<std::filesystem::path>& body_file) {
        const auto& s = r.segments;
        auto json = [&](int status, const nlohmann::json& j) {
            res.status = status;
            res.set_content(j.dump(), "application/json");
        };
        std::lock_guard lock(mutex_);
        if (!s.empty() && s[0] == "storage" && s.size() == 2) return storage(r, res, body_file);
        if (body_file) {
            std::error_code ec;
            std::filesystem::remove(*body_file, ec);
        }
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
            const std::string external_id = accept_case(body, r.body);
            return json(201, {{"externalId", external_id}, {"clientUuid", uuid}, {"status", "saved"}});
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
                remove_case(s[1]);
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
                if (r.method == "DELETE") remove_vehicle_with_cases(s[2]);
                res.status = r.method == "DELETE" ? 204 : 200;
                return;
            }
        }
        if (s.size() == 4 && s[1] == "problems" && r.method == "POST" && (s[3] == "label" || s[3] == "status")) {
            if (derive_) {
                nlohmann::json* p = problem_by_id(s[2]);
                const auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
                if (p == nullptr) return json(404, {{"error", "problem_not_found"}});
                if (!body.is_object()) return json(400, {{"error", "invalid_body"}});
                if (s[3] == "label") {
                    (*p)["label"] = body.value("label", "");
                } else {
                    (*p)["status"] = body.value("status", "");
                    (*p)["resolutionNotes"] = body.value("notes", "");
                }
            }
            res.status = 200;
            return;
        }
        if (s.size() == 4 && s[2] == "media" && r.method == "DELETE") {
            res.status = 204;
            return;
        }
        json(404, {{"error", "not_found"}});
    }

    // A case POST (an object with a text "clientUuid") stored over the case's earlier POSTs; the
    // case's server id. Under the lock.
    std::string accept_case(const nlohmann::json& body, std::string text) {
        const std::string uuid = body["clientUuid"].get<std::string>();
        StoredCase& c = cases_[uuid];
        if (c.external_id.empty()) c.external_id = "srv-" + std::to_string(++next_id_);
        c.body = std::move(text);
        ++c.posts;
        if (derive_) file_case(body, c.external_id);
        if (answer_fetches_) {
            apply_post(c.state, body);
            details_[c.external_id] = case_copy(c, body).dump();
        }
        return c.external_id;
    }

    static nlohmann::json value_or_null(const nlohmann::json& o, const char* k) {
        return o.is_object() && o.contains(k) ? o[k] : nlohmann::json();
    }

    // One POST over the case as the earlier ones left it.
    static void apply_post(nlohmann::json& state, const nlohmann::json& body) {
        for (const char* k : {"symptom", "conclusion", "scannerCodes", "vehicleKm", "vehicleDistanceUnit", "capturedAt"}) {
            state[k] = value_or_null(body, k);
        }
        if (!state.contains("captures")) {
            state["captures"] = nlohmann::json::object();
            state["captureOrder"] = nlohmann::json::array();
        }
        if (!body.contains("captures") || !body["captures"].is_array()) return;
        for (const auto& capture : body["captures"]) {
            if (!capture.is_object() || !capture.contains("clientUuid") || !capture["clientUuid"].is_string()) continue;
            const std::string uuid = capture["clientUuid"].get<std::string>();
            if (!state["captures"].contains(uuid)) state["captureOrder"].push_back(uuid);
            state["captures"][uuid] = {
                {"kind", value_or_null(capture, "kind")},
                {"annotations", value_or_null(capture, "annotations")},
                {"capturedAt", value_or_null(capture, "capturedAt")},
            };
        }
    }

    // The case's copy as GET "/cases/{external id}" answers it. Under the lock.
    nlohmann::json case_copy(const StoredCase& c, const nlohmann::json& body) {
        nlohmann::json out = {{"externalId", c.external_id}, {"clientUuid", body["clientUuid"]}, {"status", "saved"}};
        for (const char* k : {"plate", "vehicleMake", "vehicleModel", "ownerName"}) out[k] = value_or_null(body, k);
        const nlohmann::json problem = value_or_null(body, "problem");
        out["problemClientUuid"] = value_or_null(problem, "clientUuid");
        out["problemLabel"] = value_or_null(problem, "label");
        out["problemStatus"] = value_or_null(problem, "status");
        if (derive_) {
            // The vehicle and problem whose details list the case, as they are now.
            for (const auto& [id, detail] : vehicle_details_) {
                if (!detail.contains("problems")) continue;
                for (const auto& p : detail["problems"]) {
                    if (!p.contains("diagnostics")) continue;
                    for (const auto& g : p["diagnostics"]) {
                        if (g.value("externalId", "") != c.external_id) continue;
                        for (const char* k : {"plate", "vehicleMake", "vehicleModel", "ownerName"}) out[k] = value_or_null(detail, k);
                        out["problemLabel"] = value_or_null(p, "label");
                        out["problemStatus"] = value_or_null(p, "status");
                    }
                }
            }
        }
        for (const char* k : {"vehicleKm", "vehicleDistanceUnit", "symptom", "conclusion", "scannerCodes"}) {
            out[k] = c.state[k];
        }
        out["createdAt"] = nullptr;
        out["captures"] = nlohmann::json::array();
        for (const auto& order : c.state["captureOrder"]) {
            const std::string uuid = order.get<std::string>();
            const nlohmann::json& capture = c.state["captures"][uuid];
            out["captures"].push_back({{"clientUuid", uuid},
                                       {"kind", capture["kind"].is_string() ? capture["kind"] : nlohmann::json("screenshot")},
                                       {"annotations", capture["annotations"]},
                                       {"media", nlohmann::json::array()}});
        }
        return out;
    }

    // A posted case filed under its vehicle and problem (derive_vehicles_from_cases).
    void file_case(const nlohmann::json& body, const std::string& case_external_id) {
        auto text = [](const nlohmann::json& o, const char* k) -> std::optional<std::string> {
            if (!o.is_object() || !o.contains(k) || !o[k].is_string()) return std::nullopt;
            return o[k].get<std::string>();
        };
        const std::optional<std::string> plate = text(body, "plate");
        std::string vehicle;
        for (const auto& [id, v] : vehicles_) {
            if (plate && text(v, "plate") == plate) vehicle = id;
        }
        if (vehicle.empty()) {
            vehicle = "veh-" + std::to_string(++next_id_);
            nlohmann::json summary = {{"externalId", vehicle}};
            if (plate) summary["plate"] = *plate;
            for (const char* k : {"vehicleMake", "vehicleModel", "ownerName"}) {
                if (auto t = text(body, k)) summary[k] = *t;
            }
            nlohmann::json detail = summary;
            detail["problems"] = nlohmann::json::array();
            vehicles_.emplace_back(vehicle, std::move(summary));
            vehicle_details_[vehicle] = std::move(detail);
        }
        nlohmann::json& detail = vehicle_details_[vehicle];
        if (!detail.contains("problems")) detail["problems"] = nlohmann::json::array();
        const nlohmann::json part = body.contains("problem") ? body["problem"] : nlohmann::json();
        const std::optional<std::string> problem_uuid = text(part, "clientUuid");
        if (!problem_uuid) return;
        const std::string case_uuid = body["clientUuid"].get<std::string>();
        for (auto& [id, d] : vehicle_details_) {
            if (!d.contains("problems")) continue;
            for (auto& p : d["problems"]) {
                if (!p.contains("diagnostics")) continue;
                auto& diagnostics = p["diagnostics"];
                for (auto it = diagnostics.begin(); it != diagnostics.end();) {
                    it = text(*it, "clientUuid") == case_uuid ? diagnostics.erase(it) : it + 1;
                }
            }
        }
        nlohmann::json* problem = nullptr;
        for (auto& p : detail["problems"]) {
            if (text(p, "clientUuid") == problem_uuid) problem = &p;
        }
        if (problem == nullptr) {
            nlohmann::json made = {{"externalId", "prob-" + std::to_string(++next_id_)},
                                   {"clientUuid", *problem_uuid},
                                   {"status", "open"},
                                   {"diagnostics", nlohmann::json::array()}};
            std::optional<std::string> label = text(part, "label");
            if (!label) label = text(body, "symptom");
            if (label) made["label"] = *label;
            detail["problems"].push_back(std::move(made));
            problem = &detail["problems"].back();
        } else {
            if (auto label = text(part, "label")) (*problem)["label"] = *label;
            if (auto status = text(part, "status")) (*problem)["status"] = *status;
        }
        nlohmann::json diagnostic = {{"externalId", case_external_id}, {"clientUuid", case_uuid}};
        for (const char* k : {"symptom", "conclusion", "scannerCodes", "vehicleDistanceUnit"}) {
            if (auto t = text(body, k)) diagnostic[k] = *t;
        }
        if (body.contains("vehicleKm") && body["vehicleKm"].is_number_integer()) diagnostic["vehicleKm"] = body["vehicleKm"];
        (*problem)["diagnostics"].push_back(std::move(diagnostic));
        for (auto& [id, v] : vehicles_) {
            if (id == vehicle) v["problemCount"] = detail["problems"].size();
        }
    }

    // The vehicle goes, and with it every case its detail lists, as the service deletes them.
    void remove_vehicle_with_cases(const std::string& external_id) {
        std::vector<std::string> diagnostics;
        if (auto d = vehicle_details_.find(external_id); d != vehicle_details_.end() && d->second.contains("problems")) {
            for (const auto& p : d->second["problems"]) {
                if (!p.contains("diagnostics")) continue;
                for (const auto& g : p["diagnostics"]) {
                    if (g.is_object() && g.contains("externalId") && g["externalId"].is_string()) {
                        diagnostics.push_back(g["externalId"].get<std::string>());
                    }
                }
            }
        }
        for (const std::string& id : diagnostics) {
            details_.erase(id);
            remove_case(id);
        }
        std::erase_if(vehicles_, [&](const auto& v) { return v.first == external_id; });
        vehicle_details_.erase(external_id);
    }

    // The case with this server id leaves the cases and its diagnostic the vehicle details.
    void remove_case(const std::string& external_id) {
        std::erase_if(cases_, [&](const auto& c) { return c.second.external_id == external_id; });
        for (auto& [id, detail] : vehicle_details_) {
            if (!detail.contains("problems")) continue;
            for (auto& p : detail["problems"]) {
                if (!p.contains("diagnostics")) continue;
                auto& diagnostics = p["diagnostics"];
                for (auto it = diagnostics.begin(); it != diagnostics.end();) {
                    const bool named = it->is_object() && it->value("externalId", "") == external_id;
                    it = named ? diagnostics.erase(it) : it + 1;
                }
            }
        }
    }

    nlohmann::json* problem_by_id(const std::string& external_id) {
        for (auto& [id, detail] : vehicle_details_) {
            if (!detail.contains("problems")) continue;
            for (auto& p : detail["problems"]) {
                if (p.value("externalId", "") == external_id) return &p;
            }
        }
        return nullptr;
    }

    // GET "/cases/vehicles?page=N[&placa=P]": the vehicles whose plate equals P, or holds it
    // (match_plates_within), when given.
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
            const bool has = v.contains("plate") && v["plate"].is_string();
            const std::string held = has ? v["plate"].get<std::string>() : "";
            if (!plate || (has && (plates_within_ ? held.find(*plate) != std::string::npos : held == *plate))) {
                matching.push_back(v);
            }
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

    // The bytes of the confirmed media's objects, kept up to date as media are confirmed and
    // objects stored, so that a confirm costs the same however much the fake holds.
    uint64_t stored_bytes() const { return stored_bytes_; }

    void set_confirmed(StoredMedia& m, bool confirmed) {
        if (m.confirmed == confirmed) return;
        m.confirmed = confirmed;
        const auto o = object_bytes_.find(m.object_key);
        const uint64_t bytes = o == object_bytes_.end() ? 0 : o->second;
        stored_bytes_ = confirmed ? stored_bytes_ + bytes : stored_bytes_ - bytes;
    }

    StoredMedia* by_external(const std::string& external_id) {
        const auto u = by_external_.find(external_id);
        if (u == by_external_.end()) return nullptr;
        const auto m = media_.find(u->second);
        return m == media_.end() || m->second.external_id != external_id ? nullptr : &m->second;
    }

    // The object store behind the presigned URLs.
    void storage(const Received& r, httplib::Response& res, const std::optional<std::filesystem::path>& body_file) {
        const std::string& key = r.segments[1];
        if (r.method == "PUT") {
            store(key, {body_file ? *body_file : write_file(r.body)});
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
        // status is left to it. The open files stay readable when a later PUT replaces them.
        auto object = std::make_shared<OpenObject>();
        for (const auto& file : it->second) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0) {
                object->pieces.push_back({fd, object->size, static_cast<uint64_t>(st.st_size)});
                object->size += static_cast<uint64_t>(st.st_size);
                continue;
            }
            if (fd >= 0) ::close(fd);
            res.status = 500;
            return;
        }
        if (object->size == 0) {
            res.set_content("", "application/octet-stream");
            return;
        }
        res.set_content_provider(object->size, "application/octet-stream",
                                 [object](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return object->send(offset, length, sink);
                                 });
    }

    // An object's files opened for one answer, read at any offset in pieces of kPieceBytes.
    struct OpenObject {
        struct Piece {
            int fd;
            uint64_t start;
            uint64_t size;
        };
        std::vector<Piece> pieces;
        uint64_t size = 0;
        std::vector<char> buf = std::vector<char>(kPieceBytes);

        OpenObject() = default;
        OpenObject(const OpenObject&) = delete;
        OpenObject& operator=(const OpenObject&) = delete;
        ~OpenObject() {
            for (const Piece& p : pieces) ::close(p.fd);
        }
        // Up to one buffer from `offset`, within one file.
        bool send(uint64_t offset, uint64_t length, httplib::DataSink& sink) {
            for (const Piece& p : pieces) {
                if (offset >= p.start + p.size) continue;
                const uint64_t want = std::min({length, uint64_t{buf.size()}, p.start + p.size - offset});
                const ssize_t n = ::pread(p.fd, buf.data(), want, static_cast<off_t>(offset - p.start));
                return n > 0 && sink.write(buf.data(), static_cast<size_t>(n));
            }
            return false;
        }
    };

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
        const bool start = s.size() == 4 && s[3] == "presign";
        const bool mp_start = s.size() == 5 && s[3] == "multipart" && s[4] == "start";
        if (r.method == "POST" && (start || mp_start)) {
            const std::string uuid = text("mediaClientUuid");
            if (uuid.empty()) return json(400, {{"error", "invalid_body"}});
            StoredMedia& m = media_[uuid];
            m.case_external_id = s[1];
            m.media_client_uuid = uuid;
            if (m.external_id.empty()) {
                m.external_id = "med-" + std::to_string(++next_id_);
                by_external_[m.external_id] = uuid;
            }
            m.object_key = "obj-" + m.external_id;
            if (start) return json(200, {{"url", presigned(m.object_key)}, {"mediaExternalId", m.external_id}});
            m.upload_id = "up-" + std::to_string(++next_id_);
            return json(200, {{"uploadId", m.upload_id}, {"mediaExternalId", m.external_id}});
        }
        if (r.method == "POST" && s.size() == 5 && s[4] == "confirm") {
            StoredMedia* m = by_external(s[3]);
            if (m == nullptr || !objects_.contains(m->object_key)) return json(404, {{"error", "media_not_found"}});
            set_confirmed(*m, true);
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
            std::vector<std::filesystem::path> parts;
            for (const auto& part : body["parts"]) {
                const std::string key = m->object_key + ".part" + std::to_string(part["partNumber"].get<int>());
                auto o = objects_.find(key);
                if (o == objects_.end() || part["etag"].get<std::string>() != "\"etag-" + key + "\"") {
                    return json(400, {{"error", "invalid_part"}});
                }
                parts.insert(parts.end(), o->second.begin(), o->second.end());
            }
            auto whole = link_files(parts);
            if (!whole) return json(500, {{"error", "join_failed"}});
            store(m->object_key, std::move(*whole));
            set_confirmed(*m, true);
            return confirm_reply();
        }
        if (r.method == "GET" && s.size() == 5 && s[4] == "url") {
            auto it = media_.find(s[3]);
            if (it == media_.end() || !it->second.confirmed) return json(404, {{"error", "media_not_found"}});
            return json(200, {{"url", presigned(it->second.object_key)}});
        }
        return false;
    }

    static constexpr size_t kPieceBytes = size_t{1} << 20;

    // A new file name in the folder (not created).
    std::filesystem::path new_file() { return dir_ / ("f" + std::to_string(next_file_.fetch_add(1))); }

    // The object `key` is now `files`, one after another; the files it replaces are deleted
    // (readers that have them open keep reading them).
    void store(const std::string& key, std::vector<std::filesystem::path> files) {
        auto [it, added] = objects_.try_emplace(key);
        std::error_code ec;
        for (const auto& old : it->second) std::filesystem::remove(old, ec);
        it->second = std::move(files);
        uint64_t bytes = 0;
        for (const auto& file : it->second) {
            const uint64_t size = std::filesystem::file_size(file, ec);
            bytes += ec ? 0 : size;
        }
        uint64_t& kept = object_bytes_[key];
        // A confirmed medium whose object this is counts the new size (objects are "obj-" + its id).
        if (key.starts_with("obj-")) {
            if (StoredMedia* m = by_external(key.substr(4)); m != nullptr && m->confirmed && m->object_key == key) {
                stored_bytes_ = stored_bytes_ - kept + bytes;
            }
        }
        kept = bytes;
    }

    static bool write_all(int fd, const char* data, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    std::filesystem::path write_file(const std::string& bytes) {
        const std::filesystem::path file = new_file();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || !write_all(fd, bytes.data(), bytes.size())) std::abort();
        ::close(fd);
        return file;
    }

    static std::string read_file(const std::filesystem::path& file) {
        std::string out;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return out;
        char buf[1 << 16];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return out;
    }

    // Writes a request body to `file` as it arrives, through a buffer of kPieceBytes.
    static bool receive_to(const std::filesystem::path& file, const httplib::ContentReader& read) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::vector<char> buf;
        buf.reserve(kPieceBytes);
        bool ok = true;
        const bool all = read([&](const char* data, size_t n) {
            if (buf.size() + n > kPieceBytes) {
                ok = write_all(fd, buf.data(), buf.size());
                buf.clear();
            }
            if (n >= kPieceBytes) {
                ok = ok && write_all(fd, data, n);
            } else {
                buf.insert(buf.end(), data, data + n);
            }
            return ok;
        });
        ok = ok && all && write_all(fd, buf.data(), buf.size());
        ::close(fd);
        return ok;
    }

    // A new hard link to each of `files`, in order.
    std::optional<std::vector<std::filesystem::path>> link_files(const std::vector<std::filesystem::path>& files) {
        std::vector<std::filesystem::path> links;
        for (const auto& file : files) {
            links.push_back(new_file());
            if (::link(file.c_str(), links.back().c_str()) == 0) continue;
            std::error_code ec;
            for (const auto& l : links) std::filesystem::remove(l, ec);
            return std::nullopt;
        }
        return links;
    }

    std::filesystem::path dir_;
    pid_t owner_ = ::getpid();
    std::atomic<uint64_t> next_file_{0};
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
    bool plates_within_ = false;  // match_plates_within
    bool derive_ = false;  // derive_vehicles_from_cases
    bool answer_fetches_ = false;  // answer_case_fetches
    std::map<std::string, StoredMedia> media_;
    std::map<std::string, std::vector<std::filesystem::path>> objects_;  // by key: its files, in order
    std::map<std::string, uint64_t> object_bytes_;                        // by key: its size
    std::map<std::string, std::string> by_external_;                      // media external id -> client uuid
    uint64_t stored_bytes_ = 0;
    std::optional<uint64_t> quota_;
    int next_id_ = 0;
    bool log_storage_bodies_ = true;
};

}  // namespace test_support
