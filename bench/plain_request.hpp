#pragma once
// The request of the plain libcurl loops that the cases benchmarks set beside the program: a new
// easy handle per request, the headers the client sends, the reply read whole.

#include <curl/curl.h>

#include <string>

namespace bench_support {

inline size_t collect_reply(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// A POST of `json` to `url`, or a GET without one: whether it was answered below 400 with a reply,
// which is appended to `reply`.
inline bool plain_request(const std::string& url, const std::string* json, std::string& reply) {
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, "Authorization: Bearer bench-token");
    if (json != nullptr) {
        h = curl_slist_append(h, "Content-Type: application/json");
        h = curl_slist_append(h, "Expect:");
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, json->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json->size()));
    }
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_reply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return rc == CURLE_OK && status < 400 && !reply.empty();
}

}  // namespace bench_support
