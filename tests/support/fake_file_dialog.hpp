/*
 * Save and open calls both record the request they were given and return the one answer set at
 * construction, so a test can check afterwards what was asked for.
 */
#pragma once
// A file dialog that answers from a script instead of asking anyone.

#include <optional>
#include <utility>
#include <vector>

#include "platform/file_dialog.hpp"

namespace test_support {

class FakeFileDialog final : public platform::FileDialog {
public:
    explicit FakeFileDialog(util::Result<std::optional<platform::ChosenFile>> answer) : answer_(std::move(answer)) {}

    util::Result<std::optional<platform::ChosenFile>> save_file(const platform::SaveFileRequest& request) override {
        requests.push_back(request);
        return answer_;
    }
    util::Result<std::optional<platform::ChosenFile>> open_file(const platform::OpenFileRequest& request) override {
        open_requests.push_back(request);
        return answer_;
    }

    // Each call appends here before it answers, so the order is that of the calls.
    std::vector<platform::SaveFileRequest> requests;
    std::vector<platform::OpenFileRequest> open_requests;

private:
    util::Result<std::optional<platform::ChosenFile>> answer_;
};

// Builds the answer that holds a file; for an empty or failed one, construct the dialog directly.
inline std::shared_ptr<FakeFileDialog> answering(std::filesystem::path path,
                                                 std::optional<std::size_t> filter = std::nullopt) {
    return std::make_shared<FakeFileDialog>(std::optional<platform::ChosenFile>{platform::ChosenFile{path, filter}});
}

}  // namespace test_support
