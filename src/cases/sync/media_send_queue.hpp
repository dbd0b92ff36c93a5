#pragma once
// The items one pass of the media drain may send, in the order a listing of the outbox folders
// gives (the top-level items, then those of each pair folder): the items of the cases that wait
// in the outbox and that the delivered-cases map knows. They come from the process's index of
// the folder (cases/media/outbox_index.hpp) and one look at the map for all the waiting cases, so
// items waiting for their case to be delivered (thousands after a large restore) cost no read of
// their files and no look-up of their own.
//
// An item goes when its turn comes if its case is delivered by then: whenever the map changed
// since it was last looked at, it is looked at again before the next item is taken and after an
// item was sent (an upload takes long). Items of cases delivered since that the listing places
// after the item reached join the queue in their places; a case no longer in the map has no
// server id any more.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cases/media/outbox_index.hpp"

namespace cases::sync {

class MediaSendQueue {
public:
    using Item = media_outbox::index::ListedItem;

    // The queue of the outbox folder `folder`, whose waiting cases are `waiting` as a question of
    // the folder's index just told them: the folder is listed again only if its time moved since.
    MediaSendQueue(std::filesystem::path folder, const std::unordered_set<std::string>& waiting);

    // How many items are still to come.
    [[nodiscard]] size_t left() const { return items_.size() - next_; }
    // The next item to try, after the map was looked at again if it changed; nothing at the end.
    [[nodiscard]] std::optional<Item> next();
    // The item taken last has been sent (and is still in the folder): the map is looked at again
    // if it changed meanwhile, as an upload takes long.
    void sent();
    // How many of the waiting cases the queue knows as delivered now.
    [[nodiscard]] size_t size_known() const { return delivered_.size(); }
    // The server id of the case as the queue knows it now; nothing for a case it does not know as
    // a waiting one the server has (the caller asks the map itself about another).
    [[nodiscard]] std::optional<std::string> server_id(const std::string& case_client_uuid) const;

private:
    void follow_map();

    std::filesystem::path folder_;
    uint64_t map_version_ = 0;
    std::unordered_map<std::string, std::string> delivered_;  // waiting case -> server id
    std::unordered_set<std::string> queued_cases_;            // cases whose items were queued
    bool unplaced_ = false;  // cases delivered since wait for an item reached that is still there
    std::vector<Item> items_;
    size_t next_ = 0;
    std::optional<Item> reached_;
};

}  // namespace cases::sync
