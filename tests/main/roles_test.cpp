/*
 * Pins down how the command line selects what the program runs as, and how the debug switch is
 * recognised. Tables pair an argument list with the expected result; each row goes through
 * choose_role or debug_flag and is compared by value. When a role differs, describe turns both
 * sides into text for the failure message. The rows are independent, so a new rule needs only a
 * new row.
 */
#include "main/roles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrv_main {
namespace {

// One row of the role table; args includes the program path as element 0, except in rows that test
// its absence.
struct RoleCase {
    const char* name;
    std::vector<std::string> args;
    Role expected;
};

// Spells out a role with its fields, so that a failure shows which one differs: GuiRole{"abc",
// true} becomes "gui(abc, locked)".
std::string describe(const Role& r) {
    // std::visit needs an overload for every alternative of Role, so adding a role without one
    // here stops the build.
    struct V {
        std::string operator()(const RecorderRole& x) const { return "recorder(" + x.state_path + ")"; }
        std::string operator()(const OverlayRole&) const { return "overlay"; }
        std::string operator()(const RestoreRole& x) const { return "restore(" + x.state_path + ")"; }
        std::string operator()(const GuiRole& x) const {
            return "gui(" + (x.case_id ? *x.case_id : std::string("<none>")) + (x.locked ? ", locked)" : ")");
        }
    };
    return std::visit(V{}, r);
}

const std::string kExe = "/usr/bin/quorvalen";

// The precedence is recorder, overlay, restore, then GUI as the fallback. A flag that needs a
// value counts as absent when it comes last, so "--overlay --record-then-resume" gives the
// overlay.
TEST(ChooseRole, PrecedenceAndArgumentEdges) {
    // The two kinds of value differ: the recorder takes whatever follows its flag, even
    // "--overlay", but a case id may not start with "--". In "--open-case-id --locked" the id is
    // therefore refused, and "--locked" still counts as a flag of its own, giving no id and locked
    // true. Only "--locked" is matched in any case; the other flags tested for case need exact
    // spelling.
    const std::vector<RoleCase> cases = {
        {"empty list, not even the program path", {}, GuiRole{}},
        {"program path only", {kExe}, GuiRole{}},
        {"recorder", {kExe, "--record-then-resume", "/run/s.json"}, RecorderRole{"/run/s.json"}},
        {"recorder wins over overlay", {kExe, "--overlay", "--record-then-resume", "s.json"}, RecorderRole{"s.json"}},
        {"recorder value may look like a flag", {kExe, "--record-then-resume", "--overlay"}, RecorderRole{"--overlay"}},
        {"recorder flag last is absent: overlay decides", {kExe, "--overlay", "--record-then-resume"}, OverlayRole{}},
        {"recorder flag last is absent: restore decides",
         {kExe, "--restore-state", "a.json", "--record-then-resume"}, RestoreRole{"a.json"}},
        {"recorder flag last is absent: plain GUI", {kExe, "--record-then-resume"}, GuiRole{}},
        {"only the first occurrence counts",
         {kExe, "--record-then-resume", "first", "--record-then-resume", "second"}, RecorderRole{"first"}},
        {"relaunch after an update", {kExe, "--after-update", "--restore-state", "s.json"}, RestoreRole{"s.json"}},
        {"overlay wins over restore", {kExe, "--overlay", "--restore-state", "a.json"}, OverlayRole{}},
        {"overlay anywhere, even as the program path", {"--overlay"}, OverlayRole{}},
        {"overlay compared exactly", {kExe, "--Overlay", "--restore-state", "a.json"}, RestoreRole{"a.json"}},
        {"restore compared exactly", {kExe, "--RESTORE-STATE", "a.json"}, GuiRole{}},
        {"restore ignores case and lock",
         {kExe, "--restore-state", "a.json", "--open-case-id", "abc", "--locked"}, RestoreRole{"a.json"}},
        {"restore flag last is absent", {kExe, "--open-case-id", "abc", "--restore-state"}, GuiRole{"abc", false}},
        {"open case", {kExe, "--open-case-id", "abc-123"}, GuiRole{"abc-123", false}},
        {"open case locked", {kExe, "--open-case-id", "local-d-1", "--locked"}, GuiRole{"local-d-1", true}},
        {"open case flag last is absent", {kExe, "--locked", "--open-case-id"}, GuiRole{std::nullopt, true}},
        {"a value that is another flag is no id",
         {kExe, "--open-case-id", "--locked"}, GuiRole{std::nullopt, true}},
        {"a value starting with -- is no id", {kExe, "--open-case-id", "--x"}, GuiRole{}},
        {"a single leading hyphen is still an id", {kExe, "--open-case-id", "-x"}, GuiRole{"-x", false}},
        {"open case compared exactly", {kExe, "--Open-Case-Id", "abc"}, GuiRole{}},
        {"locked in upper case", {kExe, "--LOCKED"}, GuiRole{std::nullopt, true}},
        {"locked in mixed case", {kExe, "--LoCkEd"}, GuiRole{std::nullopt, true}},
        {"locked with a suffix does not count", {kExe, "--locked=1"}, GuiRole{}},
        {"locked with one hyphen does not count", {kExe, "-locked"}, GuiRole{}},
        {"unknown arguments are ignored", {kExe, "--debug", "--after-update", "x"}, GuiRole{}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure, since all rows share the one assertion below.
        SCOPED_TRACE(c.name);
        const Role got = choose_role(c.args);
        EXPECT_EQ(got, c.expected) << describe(got) << " vs " << describe(c.expected);
    }
}

// The flag counts at any position, element 0 included, and an empty list gives false.
TEST(DebugFlag, AnyCaseExactLength) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{kExe, "--debug"}, true},
        {{kExe, "--DEBUG"}, true},
        {{kExe, "--open-case-id", "x", "--DeBuG"}, true},
        {{"--debug"}, true},
        {{kExe, "-debug"}, false},
        {{kExe, "--debug=1"}, false},
        {{kExe, "--debu"}, false},
        {{kExe}, false},
        {{}, false},
    };
    for (const auto& [args, expected] : cases) {
        // The size check keeps args[1] from being read in rows with fewer than two elements.
        EXPECT_EQ(debug_flag(args), expected) << (args.size() > 1 ? args[1] : "<none>");
    }
}

}  // namespace
}  // namespace qrv_main
