/*
 * Checks the data manager with and without a bridge. It covers how constructing a test bridge
 * installs it, the bridge's declared options, and a create, write, save, close and reopen round
 * trip through the in-memory store. It also covers which setters copy and which share, how item
 * lists are copied in, mark popping, and how Close maps error records to true or false. Each test
 * builds its own managers, and the round trip clears the shared store first.
 */
#include "model/CTestBridge.h"

#include <gtest/gtest.h>

using namespace Vorn;
using Vorn::test::CTestBridge;

namespace {

// The item belongs to manager but has no number until a list numbers it.
CSmartPtr<CItemDef> NewItem(CTidewell* manager, const char* name, long unit) {
    CSmartPtr<CItemDef> item = new CItemDef(manager);
    item->Name(name);
    item->QTYUnit(unit);
    return item;
}

} // namespace

TEST(CTidewell, WithoutBridgeRefusesEveryFileOperation) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CString name("any.file");
    // A manager with no bridge answers false to every file operation.
    EXPECT_FALSE(manager->Open(name));
    EXPECT_FALSE(manager->Create());
    EXPECT_FALSE(manager->Save(name));
    EXPECT_FALSE(manager->Close());
    EXPECT_FALSE(manager->IsBridgeOpen());
    // The definitions exist from the start; the spatial one belongs to the manager.
    EXPECT_EQ(manager->DefaultSpatialDef()->Tidewell(), manager.get());
    EXPECT_EQ(manager->ItemDefs()->Count(), 0);
    EXPECT_TRUE(manager->FileDef()->Title().IsEmpty());
}

TEST(CTidewell, ConstructingABridgeInstallsItAndReleasesThePrevious) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    bool firstDestroyed = false, secondDestroyed = false;
    // Nothing here holds the bridge, so a reference count of 1 means only the manager does.
    new CTestBridge(manager, &firstDestroyed); // the manager keeps it alive
    ASSERT_TRUE(manager->Bridge());
    EXPECT_EQ(manager->Bridge()->RefCount(), 1);
    EXPECT_FALSE(firstDestroyed);

    // Constructing a second bridge replaces the first, whose only reference was the manager's, so
    // the first is destroyed. The second is held by this test and by the manager, which gives a
    // count of 2.
    CSmartPtr<ABridge> second = new CTestBridge(manager, &secondDestroyed);
    EXPECT_TRUE(firstDestroyed);
    EXPECT_EQ(manager->Bridge().get(), second.get());
    EXPECT_EQ(second->RefCount(), 2);

    // There is no bridge factory by name; the manager keeps its bridge.
    CString name("rvxu");
    try {
        manager->SetBridge(name);
        FAIL() << "no exception";
    } catch (const CString& message) {
        EXPECT_EQ(message, "Not implemented");
    }
    EXPECT_EQ(manager->Bridge().get(), second.get());

    // The second bridge is destroyed only after both the test's pointer and the manager are
    // released.
    second.reset();
    manager.reset();
    EXPECT_TRUE(secondDestroyed);
}

TEST(ABridge, OptionsAreOnlyThoseDeclared) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CTestBridge* bridge = new CTestBridge(manager);
    EXPECT_EQ(bridge->GetOption("FileType"), COptionValue(2));
    bridge->SetOption("FileType", COptionValue(3));
    EXPECT_EQ(bridge->GetOption("FileType"), COptionValue(3));

    // Names are matched exactly, so case matters, and the empty name is undeclared too. A failed
    // SetOption declares nothing, so GetOption still throws.
    for (const char* name : {"filetype", "DataType", ""}) {
        try {
            bridge->SetOption(name, COptionValue(1));
            FAIL() << "no exception for " << name;
        } catch (const CString& message) {
            EXPECT_EQ(message, CString("Option ") + name + " not defined for this bridge");
        }
        EXPECT_THROW(bridge->GetOption(name), CString); // and it was not added
    }
}

TEST(CTidewell, CreateSaveCloseOpenRoundTrip) {
    // The store is shared by every test in the process, so it is cleared before the round trip.
    CTestBridge::Disk().clear();
    CString fileName("harbour.test");
    {
        CSmartPtr<CTidewell> manager = new CTidewell();
        CTestBridge* bridge = new CTestBridge(manager);
        bridge->SetOption("Title", COptionValue("Harbour"));
        CSmartPtr<CTemporalDef> axis = new CTemporalDef();
        axis->SetupEquidistantRelativeDef(CQzDateTimeSpan(1.0 / 24), 1402, 3);
        manager->DefaultTemporalDef(axis);
        CSmartPtr<CItemDefinitions> items = new CItemDefinitions();
        items->Add(NewItem(manager, "Level", 1000));
        items->Add(NewItem(manager, "Speed", 2000));
        manager->ItemDefs(items);

        ASSERT_TRUE(manager->Create());
        EXPECT_TRUE(manager->IsBridgeOpen());
        EXPECT_EQ(bridge->OpenState(), ABridge::Created);
        ASSERT_EQ(manager->ItemDefs()->Count(), 2);
        CSmartPtr<AData> values = new Vorn::test::CTestData({VornVariant(1.5), VornVariant(2.5)});
        // Item [1] is numbered 2, so the value is stored under item 2, timestep 3. Timestep 3 is
        // past an axis of 3, so the axis grows to 4 before Save copies it.
        EXPECT_TRUE((*manager->ItemDefs())[1]->WriteTimestep(3, values).IsSuccess());
        EXPECT_EQ(manager->DefaultTemporalDef()->count, 4); // extended past the end
        ASSERT_TRUE(manager->Save(fileName));
        ASSERT_TRUE(manager->Close());
        EXPECT_FALSE(manager->IsBridgeOpen());
        EXPECT_EQ(manager->ItemDefs()->Count(), 2); // definitions stay after Close
    }

    CSmartPtr<CTidewell> manager = new CTidewell();
    new CTestBridge(manager);
    CString missing("missing.test");
    // A name the store does not hold fails and leaves the bridge closed.
    EXPECT_FALSE(manager->Open(missing));
    EXPECT_FALSE(manager->IsBridgeOpen());
    ASSERT_TRUE(manager->Open(fileName));
    EXPECT_EQ(manager->Bridge()->OpenState(), ABridge::Opened);
    EXPECT_EQ(manager->FileDef()->Title(), "Harbour");
    // The saved axis includes the timestep added by the write.
    EXPECT_EQ(manager->DefaultTemporalDef()->count, 4);
    CSmartPtr<CItemDefinitions> items = manager->ItemDefs();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ((*items)[1]->Name(), "Speed");
    // Reopened items are rebuilt, numbered from 1 and owned by the new manager.
    EXPECT_EQ((*items)[1]->ItemNo(), 2);
    EXPECT_EQ((*items)[1]->Tidewell(), manager.get());
    CSmartPtr<AData> read;
    ASSERT_TRUE((*items)[1]->ReadTimestep(3, &read).IsSuccess());
    EXPECT_EQ(static_cast<Vorn::test::CTestData&>(*read).values.size(), 2u);
    EXPECT_EQ(double(static_cast<Vorn::test::CTestData&>(*read).values[1]), 2.5);
}

TEST(CTidewell, SettersShareOrCopyAsDocumented) {
    CSmartPtr<CTidewell> manager = new CTidewell();

    CSmartPtr<CTemporalDef> axis = new CTemporalDef();
    axis->SetupUndefinedDef(5);
    manager->DefaultTemporalDef(axis);
    // The default temporal definition is copied in, so changing axis afterwards does not reach the
    // manager; the file definition below is shared instead.
    axis->count = 9;
    EXPECT_EQ(manager->DefaultTemporalDef()->count, 5);

    CSmartPtr<CFileDef> file = new CFileDef();
    manager->FileDef(file);
    file->Title("changed later");
    EXPECT_EQ(manager->FileDef()->Title(), "changed later");
}

TEST(CTidewell, ItemDefsCopiesItemsIntoTheSameList) {
    CSmartPtr<CTidewell> a = new CTidewell();
    CSmartPtr<CTidewell> b = new CTidewell();
    // Setting another list copies its items into the list object the manager already has. The
    // copies are new items, renumbered and owned by b, while the source items stay with a.
    CSmartPtr<CItemDefinitions> ownList = b->ItemDefs();

    CSmartPtr<CItemDefinitions> source = new CItemDefinitions();
    source->Add(NewItem(a, "u", 2000));
    source->Add(NewItem(a, "v", 2000));
    b->ItemDefs(source);
    ASSERT_EQ(b->ItemDefs().get(), ownList.get());
    ASSERT_EQ(ownList->Count(), 2);
    EXPECT_NE((*ownList)[0].get(), (*source)[0].get());
    EXPECT_EQ((*ownList)[1]->Name(), "v");
    EXPECT_EQ((*ownList)[1]->ItemNo(), 2);
    EXPECT_EQ((*ownList)[1]->Tidewell(), b.get());
    EXPECT_EQ((*source)[1]->Tidewell(), a.get());

    // Giving a manager its own list keeps the items.
    b->ItemDefs(b->ItemDefs());
    // Passing the manager its own list leaves its items in place, while passing an empty list
    // empties it.
    EXPECT_EQ(ownList->Count(), 2);

    b->ItemDefs(new CItemDefinitions());
    EXPECT_EQ(b->ItemDefs().get(), ownList.get());
    EXPECT_EQ(ownList->Count(), 0);
}

TEST(ABridge, PopMarkRestoresTheNewestMark) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CTestBridge* bridge = new CTestBridge(manager);
    // Without a mark record, PopMark does nothing.
    bridge->PopMark(); // no mark record: nothing happens
    EXPECT_TRUE(bridge->restored.empty());

    bridge->withMarks = true;
    bridge->PopMark(); // an empty record restores -1
    bridge->marks.marks.push_back(new CMarkRestoreItem(CQzDateTime(1.0), "first"));
    bridge->marks.marks.push_back(new CMarkRestoreItem(CQzDateTime(2.0), "second"));
    // With an empty record PopMark restores -1; with two marks it restores index 1, the newest.
    bridge->PopMark();
    EXPECT_EQ(bridge->restored, std::vector<int>({-1, 1}));
    // The base AddMark gives -1.
    EXPECT_EQ(bridge->ABridge::AddMark("x"), -1);
}

TEST(CTidewell, BoolResultsFollowTheRecordCode) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CTestBridge* bridge = new CTestBridge(manager);
    const struct {
        CTWError record;
        bool expected;
    } cases[] = {
        {CTWError::Success(), true},
        {CTWError::NotSupported(), true}, // severity 4, code 0
        {CTWError::Failure(), false},
        {CTWError::Strata(-33), false},
    };
    // Close gives true for Success and for NotSupported, whose code is 0, and false for Failure
    // and for a Strata error.
    for (const auto& c : cases) {
        bridge->closeResult = c.record;
        EXPECT_EQ(manager->Close(), c.expected) << c.record.severity << "/" << c.record.code;
    }
}
