// The bodies the cloud service answers with: the vehicle list and a vehicle's detail, a media
// presign, the confirm of an upload and the completion of a multipart one, a case's
// acknowledgement, and the error bodies of every call. The first two bytes are the HTTP status
// the error readers get; the rest is the body every reader gets.

#include <cstdint>
#include <string_view>

#include "cases/api/confirm_response.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/api/sync_error.hpp"
#include "cases/api/upload_outcome.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/vehicle_fetch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint16_t status = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 500;
    const std::string_view body(reinterpret_cast<const char*>(data) + (size >= 2 ? 2 : 0), size >= 2 ? size - 2 : size);
    (void)cases::sync::VehicleList::from_json(body);
    (void)cases::sync::vehicle_detail_from_json(body);
    (void)cases::api::PresignResponse::from_reply(body);
    (void)cases::api::ConfirmResponse::from_reply(body);
    (void)cases::sync::CaseAck::from_json(body);
    (void)cases::api::server_error_code(body);
    (void)cases::api::sync_error_from_status(status, body);
    (void)cases::api::upload_outcome_from_status("presign", status, body);
    return 0;
}
