#pragma once
// The backup package: one zip archive holding every case of the mirror as JSON in "dados.json"
// (always the last entry) and the plaintext bytes of their media, one stored entry per item
// under "<folder>/<file>". This header fixes the names, order and times of the entries and the
// document's records; the export writes them and the import reads them back.
//
// A case's record is the case record's own form (CaseDetail's JSON, shared with the cloud and the
// mirror) with one optional member more, "upload": what the case's version was to the cloud when
// the package was made (sync/upload_state.hpp). A reader that does not know it skips it, as the
// case record's reader skips every key it does not know; a record without it says the version
// was delivered.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cases/model/case_detail.hpp"
#include "cases/sync/upload_state.hpp"
#include "util/result.hpp"

namespace cases::backup {

inline constexpr std::string_view kPackageFormat = "quorvalen-backup";
inline constexpr uint32_t kPackageVersion = 1;
inline constexpr std::string_view kDocumentName = "dados.json";

// One media entry of the archive.
struct PackagedMedia {
    std::string client_uuid;
    std::string case_client_uuid;
    std::string capture_client_uuid;
    std::string kind;
    std::string content_type;
    std::optional<uint32_t> duration_ms;
    std::string file;  // the entry's path in the archive

    friend bool operator==(const PackagedMedia&, const PackagedMedia&) = default;
};

// The document "dados.json".
struct Package {
    std::string format{kPackageFormat};
    uint32_t version = kPackageVersion;
    std::string exported_at;
    std::string app_version;
    std::vector<CaseDetail> cases;
    // The "upload" member of each case record that has one, by the case's client uuid (the first
    // record of a case listed twice).
    std::map<std::string, sync::UploadState> uploads;
    std::vector<PackagedMedia> media;
    uint32_t media_missing = 0;
};

// A date and time as the zip format stores it (two-second resolution).
struct DosTime {
    uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2

    friend bool operator==(const DosTime&, const DosTime&) = default;
};

// The folder of a case's media: the normalised plate cut to 16 characters, "no-plate" when
// that is empty, a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) followed by "-".
[[nodiscard]] std::string package_folder_name(const std::optional<std::string>& plate);

// What orders a case in a package: its folder, then createdAt (absent first), then client uuid;
// texts compared bytewise.
struct CaseOrderKey {
    std::string folder;
    std::optional<std::string> created_at;
    std::string client_uuid;

    [[nodiscard]] static CaseOrderKey of(const CaseDetail& c);
    friend bool operator<(const CaseOrderKey& a, const CaseOrderKey& b);
};

// Strict order of the cases in a package (CaseOrderKey).
[[nodiscard]] bool package_case_order(const CaseDetail& a, const CaseDetail& b);

// The entry time of an optional RFC 3339 text: its UTC instant, or `now` when absent or
// unreadable; the year clamped into 1980..2107; 1980-01-01 00:00:00 when the clamped date does
// not exist.
[[nodiscard]] DosTime zip_entry_time(const std::optional<std::string>& text, int64_t now_unix_seconds);

// The file name of a media entry: "{:03}-{date}.{ext}" when createdAt begins with a date,
// else "{:03}.{ext}".
[[nodiscard]] std::string media_file_name(uint32_t sequence, const std::optional<std::string>& created_at,
                                          std::string_view content_type);

// "YYYY-MM-DDThh:mm:ss[.fff|.ffffff|.fffffffff]+00:00" of a Unix time in nanoseconds.
[[nodiscard]] std::string exported_at_text(int64_t unix_nanoseconds);

// The document, pretty-printed (two spaces per level, no final newline), keys in the fixed order.
[[nodiscard]] std::string write_package(const Package& p);

// The same document written piece by piece, for a package whose cases are not all in memory:
// head (the format, version, exportedAt and appVersion of `header`; its lists are not read), then
// each case's record and each media record in order, then the tail, every piece appended to `out`
// already pretty-printed.
class DocumentWriter {
public:
    void head(std::string& out, const Package& header);
    // The case's record, with its "upload" member when `upload` is given.
    void add_case(std::string& out, const CaseDetail& c, const std::optional<sync::UploadState>& upload = std::nullopt);
    void start_media(std::string& out);
    void add_media(std::string& out, const PackagedMedia& m);
    void tail(std::string& out, uint32_t media_missing);

private:
    // Pretty-prints compact JSON written by this program, fed in pieces of any size.
    void feed(std::string& out, std::string_view compact);

    size_t depth_ = 0;
    bool in_string_ = false;
    bool escape_ = false;
    bool open_ = false;   // a '{' or '[' was the last character: an empty pair or a new line follows
    bool first_ = true;   // no element yet in the open list
    std::string compact_;
};

// Why a document was refused.
enum class PackageRefusal : uint8_t { NotAPackage, TooNew };

// Reads a document: the root an object whose keys may come in any order (unknown keys skipped,
// repeated keys refused); `format` must be "quorvalen-backup" (else NotAPackage) and `version`
// at most 1 (else TooNew). Any unreadable record refuses the whole document, a case record
// whose "upload" member does not read too.
[[nodiscard]] std::expected<Package, PackageRefusal> read_package(std::string_view text);

// The next bytes of a document into `room`: how many, 0 at its end.
using DocumentSource = std::function<util::Result<size_t>(std::span<char> room)>;

// What a streamed reading of a document hands out, record by record in document order. A list
// whose call is empty is only walked, its elements neither checked nor decoded: for a document
// already read once whole (whose bytes the caller compares).
struct PackageVisitor {
    // Each case record with its "upload" member, none when it has none.
    std::function<void(CaseDetail&&, std::optional<sync::UploadState>&&)> on_case;
    std::function<void(PackagedMedia&&)> on_media;
};

// A document's members other than its two lists, and how many records each list holds.
struct PackageHeader {
    std::string format;
    uint32_t version = 0;
    std::string exported_at;
    std::string app_version;
    uint32_t media_missing = 0;
    uint64_t cases = 0;
    uint64_t media = 0;
};

// read_package's reading (which is built on it) of a document pulled from `source` a piece at a
// time: at most one record's text and tree are held at once. The records are handed out as they
// are read, before the rest of the document is known: the reading's verdict comes only at its
// end, and a caller keeps nothing of them unless it succeeds. After a record that does not decode
// none is handed out, but the rest is still read (a newer version is told from a broken document).
// A failing source refuses the document.
[[nodiscard]] std::expected<PackageHeader, PackageRefusal> read_package_stream(const DocumentSource& source,
                                                                               const PackageVisitor& visit);

// Checks that what the package would write is only its own: every media record's media is
// listed by a capture of a package case under the record's case and capture ids, and every entry
// path a record names is relative with no "." or ".." segment. The first fault found, or
// success.
[[nodiscard]] util::Status check_package_ids(const Package& p);

// Whether an archive entry name could escape a folder: absolute, a drive or backslash, an empty,
// "." or ".." segment.
[[nodiscard]] bool unsafe_entry_name(std::string_view name);

}  // namespace cases::backup
