// CRVXReader and CRVXUReader: states and saving, the item file cache in its
// private temporary directory, and files written through a temporary copy.
#include "support/FileText.h"
#include "support/RvxuTestSupport.h"

#include "bridges/rvx/CRVXUReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// A created two-item file, the mesh not yet written.
void CreateTwoItems(CRvxuSession& s) {
    // The delete value -1.0f is what any value never put reads back as, which the later tests
    // check on the speed item.
    s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}, {"Speed", qtyICurrentSpeed}}, VornVariant(-1.0f));
    // The axis is non-equidistant and relative, with no steps yet. A saved and reopened file
    // reports this kind and one step per WriteTimestepValue call.
    s.manager->DefaultTemporalDef()->SetupNonEquidistantRelativeDef(0);
    s.bridge->SetOption("DataType", 2001);
    // An ASSERT inside this helper returns only from the helper, so a failed Create does not stop
    // the calling test by itself.
    ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
}

// The bathymetry read back from the bridge is written unchanged. Without it static items are
// missing and saving throws, as CreationWithoutTheMeshFailsAndLeavesNothing shows.
void WriteMesh(CRvxuSession& s) {
    CSmartPtr<AData> mesh;
    ASSERT_TRUE(s.bridge->ReadBathymetry(&mesh).IsSuccess());
    ASSERT_TRUE(s.bridge->WriteBathymetry(mesh).IsSuccess());
}

// A reader made with nullptr stays closed. Save and PutItemTimestep throw a plain C string, and
// opening a file that does not exist returns kNoFile instead of throwing.
TEST(RVXReader, ClosedReaderCannotSaveOrTakeValues) {
    CPrivateTmp tmp;
    CRVXUReader reader(nullptr);
    EXPECT_EQ(reader.State(), CRVXReader::StateClosed);
    try {
        reader.Save(CString(tmp.File("x.rvxu")));
        ADD_FAILURE() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Can not save. Reader is closed");
    }
    const float values[4] = {};
    try {
        reader.PutItemTimestep(1, 0, 0.0, values);
        ADD_FAILURE() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Rvxu reader is closed.");
    }
    EXPECT_EQ(reader.Open(CString(tmp.File("missing.rvxu"))), CRVXReader::kNoFile);
}

TEST(RVXReader, TemporaryDirectoryLivesAsLongAsTheReader) {
    CPrivateTmp tmp;
    std::string dir;
    {
        CRvxuSession s;
        CreateTwoItems(s);
        dir = s.bridge->Reader()->TempDirectory().str();
        EXPECT_EQ(fs::path(dir).parent_path(), tmp.Tmp());
        EXPECT_TRUE(fs::path(dir).filename().string().starts_with("tw_"));
        // With no memory allowed, values go to files in the temporary directory named by kind,
        // item and timestep: dyn_1_2.0 holds item 1 at timestep 2.
        s.bridge->Reader()->SetMemoryBound(0); // values on file
        WriteMesh(s);
        const float level[4] = {1, 2, 3, 4};
        s.bridge->Reader()->PutItemTimestep(1, 2, 0.0, level);
        // Raw values only: 4 floats.
        EXPECT_EQ(fs::file_size(fs::path(dir) / "dyn_1_2.0"), 16u);
        EXPECT_EQ(fs::file_size(fs::path(dir) / "sta_9_0.0"), 12u * sizeof(int));
        // Close(true) returns 0 and clears the files. The directory itself goes only when the
        // reader is destroyed at the end of the block.
        EXPECT_EQ(s.bridge->Reader()->Close(true), 0);
        EXPECT_TRUE(fs::is_empty(dir));
    }
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

// The times 60·t² give 0, 60, 240, 540 and 960, so the axis must stay non-equidistant. The level's
// first value is t, which tells the timesteps apart after reopening.
TEST(RVXReader, CreatedFileGetsEveryItemOfEveryCachedTimestep) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("two.rvxu");
    {
        CRvxuSession s;
        CreateTwoItems(s);
        WriteMesh(s);
        for (int t = 0; t < 5; ++t) {
            s.bridge->WriteTimestepValue(t, 60.0 * t * t);
            const float level[4] = {1.0f * t, 2, 3, 4};
            s.bridge->Reader()->PutItemTimestep(1, t, 60.0 * t * t, level);
        }
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    }
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 5);
    EXPECT_EQ(r.manager->DefaultTemporalDef()->kind, CTemporalDef::NonEquidistantRelative);
    CSmartPtr<CRVXReader> reader = r.bridge->Reader();
    for (int t = 0; t < 5; ++t) {
        int count = 0;
        double time = -1;
        CRVXBuffer level = reader->ReadItemTimestep(1, t, count, time);
        ASSERT_EQ(count, 4);
        EXPECT_EQ(level.At(0), t);
        EXPECT_EQ(time, 60.0 * t * t);
        // Item 2 was never put, so all four of its values are the delete value -1, and its time
        // still comes from the axis.
        CRVXBuffer speed = reader->ReadItemTimestep(2, t, count, time);
        ASSERT_EQ(count, 4);
        for (int i = 0; i < count; ++i) EXPECT_EQ(speed.At(i), -1.0);
        EXPECT_EQ(time, 60.0 * t * t);
    }
}

// A created file begins in the reader's temporary directory with its first
// timestep; a mark and its undo layer on it as on any file, and the save
// moves it into another directory. A save that fails on the way leaves
// nothing beside its target and loses nothing.
TEST(RVXReader, CreatedFileBegunEarlyIsMovedIntoPlaceWhole) {
    CPrivateTmp tmp;
    const std::string target = tmp.File("runs/new.rvxu");
    fs::create_directory(tmp.Files() / "runs");
    CRvxuSession s;
    CreateTwoItems(s);
    WriteMesh(s);
    CRVXReader& reader = *s.bridge->Reader();
    const float first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    s.bridge->WriteTimestepValue(0, 0.0);
    reader.PutItemTimestep(1, 0, 0.0, first);
    const fs::path cache(reader.TempDirectory().str());
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1); // the file, no cache
    // AddMark returns 0. Everything put after it, the second values of item 1 and the new timestep
    // 1 of item 2, is undone by PopMark, so item 1 reads first[3] = 4, not 8.
    EXPECT_EQ(s.bridge->AddMark("a"), 0);
    reader.PutItemTimestep(1, 0, 0.0, second);
    reader.PutItemTimestep(2, 1, 60.0, second);
    s.bridge->PopMark();
    int count = 0;
    double time = -1;
    EXPECT_EQ(reader.ReadItemTimestep(1, 0, count, time).At(3), 4.0);

    // A save into a directory that does not exist fails with that path in its message. It leaves
    // no partial file and keeps the reader in the create state, so a later save can still succeed.
    EXPECT_NE(reader.Save(CString(tmp.File("missing/new.rvxu"))), 0);
    EXPECT_NE(reader.LastError().str().find("missing"), std::string::npos) << reader.LastError().GetString();
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    EXPECT_EQ(reader.State(), CRVXReader::StateCreate);
    ASSERT_TRUE(s.bridge->Save(CString(target)).IsSuccess()) << s.bridge->LastError().GetString();
    EXPECT_TRUE(fs::exists(cache / "header.0")); // the mark's; the file has moved
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(tmp.Files() / "missing"));

    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(target)).IsSuccess());
    // Only one timestep remains, because PopMark removed the one added under the mark.
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 1);
    CRVXBuffer level = r.bridge->Reader()->ReadItemTimestep(1, 0, count, time);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(level.At(i), first[i]);
    CRVXBuffer speed = r.bridge->Reader()->ReadItemTimestep(2, 0, count, time);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(speed.At(i), -1.0); // never written: delete values
}

// Missing static items throw a CString rather than returning an error, and no file is created. The
// reader stays usable, so writing the mesh afterwards lets the same save succeed.
TEST(RVXReader, CreationWithoutTheMeshFailsAndLeavesNothing) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("nomesh.rvxu");
    CRvxuSession s;
    CreateTwoItems(s);
    try {
        s.bridge->Save(CString(path));
        ADD_FAILURE() << "no exception";
    } catch (const CString& message) {
        EXPECT_EQ(message, "All static items are required. Item = 1 missing.");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    // Once the mesh is there the same reader saves.
    WriteMesh(s);
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    EXPECT_TRUE(fs::exists(path));
}

TEST(RVXReader, SavingReplacesTheFileInsteadOfWritingIntoIt) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("replace.rvxu"), link = tmp.File("before.rvxu");
    {
        CRvxuSession s;
        CreateTwoItems(s);
        WriteMesh(s);
        const float level[4] = {1, 2, 3, 4};
        s.bridge->Reader()->PutItemTimestep(1, 0, 0.0, level);
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess());
    }
    const std::string before = ReadText(path);
    // A hard link shares the file's data, so a save that wrote into the existing file would also
    // change what the link reads.
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);

    CRvxuSession e;
    ASSERT_TRUE(e.bridge->Open(CString(path)).IsSuccess());
    const float level[4] = {9, 9, 9, 9};
    e.bridge->Reader()->PutItemTimestep(1, 0, 0.0, level);
    ASSERT_TRUE(e.bridge->Save(CString(path)).IsSuccess());
    // The old contents stay whole under the other name: the save wrote a new
    // file and renamed it over the old one.
    EXPECT_EQ(ReadText(link), before);
    EXPECT_NE(ReadText(path), before);
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
}

} // namespace
