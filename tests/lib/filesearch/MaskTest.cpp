// The mask language: whole-name matching, sets and ranges, case, and the error of a bad mask.
#include <gtest/gtest.h>

#include "FileSearch.h"

namespace {

using filesearch::EMaskException;
using filesearch::MatchesMask;

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(MaskTest, MatchesWholeNamesWithoutRegardToCase) {
  const MaskCase cases[] = {
      {"*.txt", "A.TXT", true},
      {"*.htm", "index.htm", true},
      {"*.htm", "index.html", false},  // the whole name, not a prefix
      {"*.*", "README", false},        // "*.*" needs a dot
      {"*.*", ".profile", true},
      {"*", "", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b", "xaxaxb", true},  // a later star position after a false start
      {"*a*b", "xaxbx", false},
      {"**.c", "x.c", true},
      {"[abc]*", "Bravo", true},  // sets ignore case as well
      {"[a-c]x", "Cx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "Ax", false},
      {"[A-Z0-9_]", "7", true},
      {"file[.]txt", "file.txt", true},
      {"*?", "", false},
      {"café.*", "CAFé.TXT", true},  // bytes beyond ASCII stand for themselves
      {"café.*", "CAFÉ.TXT", false},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.mask << " vs " << c.name;
}

TEST(MaskTest, BadMasksNameThemselvesAndThePosition) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.[ch", "'*.[ch' is an invalid mask at (3)"},  // unclosed set: where it opens
      {"[-z]", "'[-z]' is an invalid mask at (2)"},    // range without a start
      {"[!-z]", "'[!-z]' is an invalid mask at (3)"},
      {"x[a-]", "'x[a-]' is an invalid mask at (4)"},  // range without an end
      {"[]", "'[]' is an invalid mask at (2)"},        // empty set
  };
  for (const auto& [mask, message] : cases) {
    try {
      MatchesMask("anything", mask);
      ADD_FAILURE() << mask << " was accepted";
    } catch (const EMaskException& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

}  // namespace
