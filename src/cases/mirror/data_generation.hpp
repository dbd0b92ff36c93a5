#pragma once
// The generation of the case data here: a random id in the mirror's one-row table
// "case_data_generation", made the first time it is asked for and made anew, inside its own
// transaction, by whatever replaces the cases as a whole. A record kept outside the mirror about
// the cases (the mark of a cloud wipe under way) names the generation it was made for, and so
// can tell later that those cases are gone: a new mirror has no generation, and a replaced one
// has another.

#include <optional>
#include <string>

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

// The generation; none while none was made.
[[nodiscard]] util::Result<std::optional<std::string>> case_data_generation_on(MirrorConnection& c);
// The generation, made now when there is none.
[[nodiscard]] util::Result<std::string> made_case_data_generation_on(MirrorConnection& c);
// A new generation in place of the old one; inside the transaction that replaces the cases.
[[nodiscard]] util::Status renew_case_data_generation_on(MirrorConnection& c);

}  // namespace cases::mirror
