// The current program index: each kit selects one synthesis model per instrument.
#pragma once

#include <cstdint>

namespace korval {

enum class KitModel : std::int32_t { House = 0, Elektro = 1, Classic = 2 };

constexpr std::int32_t kKitCount = 3;

} // namespace korval
