// The program's identity, fixed at build time.
#pragma once

#include "base/version.hpp"

namespace vantel {

inline constexpr const char* kProductName = "Draxe Vantel";
inline constexpr const char* kPackageName = "draxe-vantel";
inline constexpr const char* kDescription = "Draxe Vantel - DraxeLM operator surface";
// Names the per-user application-data and cache folders.
inline constexpr const char* kIdentifier = "com.draxe.vantel";
// The program's own pages are served under this scheme, from this origin.
inline constexpr const char* kScheme = "vantel";
inline constexpr const char* kOrigin = "vantel://app";

}  // namespace vantel
