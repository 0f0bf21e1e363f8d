// The program's global operator new and delete: blocks of kLarge bytes or more get mappings of
// their own, 2 MiB aligned and advised onto transparent huge pages, so that a page-sized buffer
// costs a handful of page faults instead of thousands; everything smaller comes from malloc.
// Linking the largemem target puts the replacement into a program; sanitized builds leave it
// out, so that AddressSanitizer keeps its own.
#pragma once

#include <cstddef>

namespace largemem {

inline constexpr std::size_t kLarge = std::size_t(1) << 20;
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Where a large block starts past its 2 MiB boundary; its header lies just before it, on the
// same 4 KiB page. Large blocks are therefore aligned to 64 bytes; a request for a stricter
// alignment is served by malloc whatever its size.
inline constexpr std::size_t kOffset = 64;
inline constexpr std::size_t kLargestAlignment = 64;

// Whether p (any pointer operator new gave, or null) is a large block.
bool IsLarge(const void* p) noexcept;

}  // namespace largemem
