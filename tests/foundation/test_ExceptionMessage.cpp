// MessageAbout: a message is put in the words "path: what", once.
#include "foundation/ExceptionMessage.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

TEST(ExceptionMessage, MessageAboutNamesTheFileOnce) {
    struct Case {
        const char* name;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"in.mesh", "Can not save. Reader is closed", "in.mesh: Can not save. Reader is closed"},
        {"in.mesh", "in.mesh: line 3: no node count", "in.mesh: line 3: no node count"},
        {"", "Static item 3 does not exist", "Static item 3 does not exist"},
        // A message about another file (a full TMPDIR) keeps its own path.
        {"in.mesh", "/tmp/full: cannot make a temporary directory in TMPDIR: No space left on device",
         "/tmp/full: cannot make a temporary directory in TMPDIR: No space left on device"},
        {"in.mesh", "./out.rvxu: cannot make a temporary file beside it: Permission denied",
         "./out.rvxu: cannot make a temporary file beside it: Permission denied"},
        {"in.mesh", "/ is not a path: sentence", "in.mesh: / is not a path: sentence"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageAbout(c.name, c.message), c.expected) << c.message;
}

} // namespace
