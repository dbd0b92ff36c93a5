#pragma once
// Storing the server's copy of a case over the local record. The server lists only the media it
// received; a picture it refused for its quota, or one not sent yet, lives on this computer
// alone and must not drop out of its capture when the server's copy is stored.

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "util/result.hpp"

namespace cases::sync {

// Writes `server` as the case's record in one write transaction, with the media of its captures
// that the stored record names and this computer still holds kept (mirror::keep_held_media): in
// the media cache, or waiting in the media outbox for their upload. The record as stored, or the
// first failure.
[[nodiscard]] util::Result<CaseDetail> store_server_copy(mirror::MirrorConnection& c, const CaseDetail& server);

}  // namespace cases::sync
