// The format registry: files are recognised by their content, a renamed file
// is refused instead of being read as something it is not, and opening goes
// through the registry's bridge with a one-line reason on failure.
#include "support/FileText.h"
#include "support/RvxTestSupport.h"
#include "support/RvxuTestSupport.h"

#include "bridges/CBridgeRegistry.h"
#include "model/CTidewell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Each test gets a fresh private scratch directory, because SetUp runs once per test. It holds one
// file of each recognised format, a text file, and whatever copies the test makes.
class BridgeRegistry : public ::testing::Test {
protected:
    // The fixtures are written through the real bridges, so identification is checked against what
    // those bridges produce. Each brace block ends its session before the next one starts, so
    // every file is saved and released before any test reads it.
    void SetUp() override {
        fs::copy_file(Fixture("mesh/estuary.mesh"), tmp.File("estuary.mesh"));
        {
            CRvxuSession s;
            s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}}, VornVariant(-999.0f));
            s.Create(2001);
            ASSERT_TRUE(s.bridge->Save(CString(tmp.File("flat.rvxu"))).IsSuccess());
        }
        {
            CRvxSession s;
            s.Define(FormGrid(2), {{"Wave height", qtyISignificantWaveHeight}}, VornVariant(-999.0f));
            ASSERT_TRUE(s.bridge->Create().IsSuccess());
            CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
            ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(0, data).IsSuccess());
            ASSERT_TRUE(s.bridge->Save(CString(tmp.File("basin.rvx2"))).IsSuccess());
        }
        // Plain text that no format should claim, used as the case where nothing is recognised.
        std::ofstream(tmp.File("notes.txt")) << "not a model file\n";
    }

    // A copy of `from` under the name `to`.
    CString Renamed(const char* from, const char* to) {
        // fs::copy_file throws if the target already exists, so each target name can be used only
        // once within a test.
        fs::copy_file(tmp.File(from), tmp.File(to));
        return CString(tmp.File(to));
    }

    CPrivateTmp tmp;
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
};

// Identify goes by content alone. "missing.rvxu" checks that a file which does not exist gets no
// format, even though its extension is known.
TEST_F(BridgeRegistry, RecognisesFilesByContent) {
    const struct {
        const char* file;
        const char* format; // null: nobody's
    } cases[] = {{"estuary.mesh", "mesh"}, {"flat.rvxu", "rvxu"}, {"basin.rvx2", "rvx"},
                 {"notes.txt", nullptr},   {"missing.rvxu", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CBridgeFormat* found = registry.Identify(CString(tmp.File(c.file)));
        if (c.format) {
            ASSERT_TRUE(found);
            EXPECT_STREQ(found->name, c.format);
        } else {
            EXPECT_FALSE(found);
        }
    }
    // Extension lookup ignores case and uses only the last path component. "a/b.RVX3" gives rvx,
    // while in "a.b/c" the dot belongs to a directory and nothing matches.
    EXPECT_STREQ(registry.ByExtension("a/b.RVX3")->name, "rvx");
    EXPECT_FALSE(registry.ByExtension("a.b/c"));
}

TEST_F(BridgeRegistry, ARenamedFileIsRefusedNotMisread) {
    for (const auto& [from, to] : {std::pair{"flat.rvxu", "flat.rvx2"}, std::pair{"basin.rvx2", "basin.rvxu"},
                                   std::pair{"estuary.mesh", "estuary.rvxu"}}) {
        SCOPED_TRACE(to);
        const CString path = Renamed(from, to);
        CString why;
        // Extension and content disagree, so FormatOf returns null instead of choosing either one.
        // The reason starts with the path and then names the format found in the content.
        EXPECT_FALSE(registry.FormatOf(path, why));
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(why.str().rfind(path.str() + ": the content is of format '", 0), 0u) << why.str();
    }
    // An unknown extension goes by content; nothing recognised is refused.
    CString why;
    // The content decides here: rvxu content is reported as rvxu even under a ".nc" name.
    const CBridgeFormat* found = registry.FormatOf(Renamed("flat.rvxu", "flat.nc"), why);
    ASSERT_TRUE(found) << why.str();
    EXPECT_STREQ(found->name, "rvxu");
    EXPECT_FALSE(registry.FormatOf(CString(tmp.File("notes.txt")), why));
    EXPECT_NE(why.str().find("unknown file type (known: .mesh, .rvxu, .rvx0"), std::string::npos) << why.str();
}

TEST_F(BridgeRegistry, OpensThroughTheFormatsBridgeOrSaysWhy) {
    CString why;
    for (const char* file : {"estuary.mesh", "flat.rvxu", "basin.rvx2"}) {
        SCOPED_TRACE(file);
        // A fresh manager for each file, so item definitions never carry over from one file to the
        // next.
        CSmartPtr<CTidewell> manager = new CTidewell();
        const CBridgeFormat* format = registry.FormatOf(CString(tmp.File(file)), why);
        ASSERT_TRUE(format) << why.str();
        EXPECT_TRUE(CBridgeRegistry::Open(*format, *manager, CString(tmp.File(file)), why)) << why.str();
        EXPECT_GT(manager->ItemDefs()->Count(), 0);
    }
    // A file its extension names but that cannot be read: its bridge's reason.
    const CString missing(tmp.File("missing.rvxu"));
    CSmartPtr<CTidewell> manager = new CTidewell();
    // FormatOf still returns the format that the extension names, because no content contradicts
    // it; only the later Open fails.
    const CBridgeFormat* format = registry.FormatOf(missing, why);
    ASSERT_TRUE(format);
    EXPECT_FALSE(CBridgeRegistry::Open(*format, *manager, missing, why));
    // The bridge's reason is prefixed with the path and carries the system's "No such file" text.
    EXPECT_EQ(why.str().rfind(missing.str() + ": ", 0), 0u) << why.str();
    EXPECT_NE(why.str().find("No such file"), std::string::npos) << why.str();
}

} // namespace
