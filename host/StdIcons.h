// The host's standard icons, which blocks draw in their pictures. Headless, every icon has one
// size, which a test may change; drawing is only recorded.
#pragma once

#include <cstdint>

namespace host {

// The size every standard icon has; 0 for either means the host has no icons to give.
void SetStdIconSize(int32_t width, int32_t height);
inline constexpr int32_t DefaultStdIconSize = 16;

}  // namespace host
