#pragma once
// The cases whose upload the case drain has under way in this process: marked before the drain
// looks once more at the case's queued record and POSTs it, and let go once the server's answer
// is on record (its id journaled in the delivered-cases map) or the POST failed. A deletion that
// finds the case neither queued nor delivered asks here before it decides the cloud has no copy
// (delete_drain.cpp). Only the window that drains sends uploads and deletions, so the marks of
// this process are the ones that count. Queried with case_upload_in_flight (case_drain.hpp).

#include <string>

namespace cases::sync {

class CaseUploadMark {
public:
    // Marks the case (nothing for the empty uuid, which names no case).
    explicit CaseUploadMark(std::string case_client_uuid);
    ~CaseUploadMark();
    CaseUploadMark(CaseUploadMark&& other) noexcept;
    CaseUploadMark& operator=(CaseUploadMark&& other) noexcept;
    CaseUploadMark(const CaseUploadMark&) = delete;
    CaseUploadMark& operator=(const CaseUploadMark&) = delete;

private:
    void release();
    std::string uuid_;  // empty once let go or moved from
};

}  // namespace cases::sync
