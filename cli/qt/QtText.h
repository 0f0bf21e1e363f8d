// Arguments are bytes; Qt's calls take text. DecodeArgument keeps valid UTF-8 as its text and
// turns each byte of a sequence that is not valid UTF-8 into a lone surrogate, U+DC80 plus the
// byte; Local writes text back as UTF-8 and those surrogates as their bytes. So a name or a
// text that is not UTF-8 passes through Qt and reaches the file system exactly as given.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace cli {

QString DecodeArgument(std::string_view bytes);
std::string Local(const QString& s);

}  // namespace cli
