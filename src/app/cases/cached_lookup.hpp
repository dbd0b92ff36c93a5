#pragma once
// A slow lookup (a mirror query, a small file read) whose answer the frame needs every frame:
// the answer is kept here and looked up again only when the key changes or an event says it
// may have changed (invalidate), on a named worker thread, one lookup at a time. The frame reads
// the kept answer and never waits. For example, the server id of the open case, which the
// delivered-cases file records once the case has reached the cloud: looked up when a case is
// opened and again when the sync engine reports a delivery.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/result.hpp"

namespace app {

template <class Value>
class CachedLookup {
public:
    using Lookup = std::function<util::Result<Value>(const std::string& key)>;

    CachedLookup(std::string thread_name, Lookup lookup)
        : thread_name_(std::move(thread_name)), lookup_(std::move(lookup)) {}

    // The key whose answer is wanted (none: nothing wanted). A new key drops the old answer and
    // starts its lookup; the same key again changes nothing.
    void set_key(const std::optional<std::string>& key) {
        if (key == key_) return;
        key_ = key;
        value_.reset();
        stale_ = key_.has_value();
        start_if_due();
    }

    // The answer for the current key may have changed: look it up again. The kept answer stays
    // until the new one arrives.
    void invalidate() {
        stale_ = key_.has_value();
        start_if_due();
    }

    // Takes a finished lookup and starts the next one when one is due; call once per frame.
    // A lookup's error keeps the previous answer and is logged. Returns true when the answer
    // changed.
    bool poll() {
        bool changed = false;
        if (job_) {
            if (auto r = job_->poll()) {
                if (job_key_ == key_) {
                    if (*r) {
                        changed = value_ != **r;
                        value_ = std::move(**r);
                    } else {
                        util::logger("app").warn("{}: {}", thread_name_, r->error());
                    }
                }
                job_.reset();
            }
        }
        start_if_due();
        return changed;
    }

    [[nodiscard]] const std::optional<Value>& value() const { return value_; }
    [[nodiscard]] const std::optional<std::string>& key() const { return key_; }
    [[nodiscard]] bool looking_up() const { return job_.has_value(); }

private:
    void start_if_due() {
        if (job_ || !stale_ || !key_) return;
        stale_ = false;
        job_key_ = key_;
        job_ = util::BackgroundJob<util::Result<Value>>::start(thread_name_,
                                                              [lookup = lookup_, key = *key_] { return lookup(key); });
    }

    std::string thread_name_;
    Lookup lookup_;
    std::optional<std::string> key_;
    std::optional<Value> value_;
    bool stale_ = false;  // the current key needs a lookup
    std::optional<util::BackgroundJob<util::Result<Value>>> job_;
    std::optional<std::string> job_key_;
};

}  // namespace app
