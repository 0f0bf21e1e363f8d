// A page fetched over HTTP as the keyword-density tool holds it: the body decoded by the
// charset the server or the page names, turned into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace density {

// How far into a body a <meta> charset declaration is looked for.
inline constexpr std::size_t kMetaScanBytes = 4096;

// The charset parameter of a Content-Type value ("text/html; charset=windows-1252"),
// unquoted and lower-cased; empty when there is none.
std::string CharsetOfContentType(std::string_view contentType);
// The charset a page declares in a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...; charset=..."> within its first kMetaScanBytes bytes; lower-cased, empty when
// there is none.
std::string DeclaredCharset(std::string_view body);

// The body as UTF-8. A byte-order mark decides first, then the charset of the Content-Type
// header, then the page's own declaration; without any (or with one this system cannot
// decode) the bytes are kept when they are valid UTF-8 and read as Windows-1252 otherwise.
// Bytes that are invalid in the named charset become U+FFFD.
std::string DecodeFetchedBody(std::string_view body, std::string_view contentType);

}  // namespace density
