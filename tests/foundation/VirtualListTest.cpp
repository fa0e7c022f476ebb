/*
 * Tests the pointer list's growth rule, index and count checks, and when items are released, using
 * a subclass that stores small integers in the pointers and logs each FreeItem call. Failing calls
 * raise an Exception whose localized message ends in the offending index or count. Further tests
 * cover the typed record list, which destroys owned records held through unique_ptr, and the plain
 * list, which releases nothing.
 */
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "foundation/VirtualListClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorel {
namespace {

// A list of small integers stored in the pointers; it records FreeItem calls.
class RecordingList : public VirtualListClass {
public:
    // Clear is called here rather than left to the base destructor, because a virtual call made
    // from a base destructor no longer reaches the FreeItem override that records the values.
    ~RecordingList() override { Clear(OwnsItems()); }
    void FreeItem(void* item) override { freed.push_back(ValueOf(item)); }

    static void* Item(intptr_t value) { return reinterpret_cast<void*>(value); }
    static intptr_t ValueOf(void* item) { return reinterpret_cast<intptr_t>(item); }

    void AddValues(int from, int to) {
        for (int i = from; i <= to; ++i)
            Add(Item(i));
    }
    std::vector<intptr_t> Values() const {
        std::vector<intptr_t> values;
        for (int32_t i = 0; i < Count(); ++i)
            values.push_back(ValueOf(Get(i)));
        return values;
    }

    std::vector<intptr_t> freed;
};

// Only Exception is caught; any other exception propagates and fails the test, and a call that
// throws nothing yields the sentinel text.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<no exception>";
}

std::string IndexMessage(int64_t index) {
    return Local("List 索引超出范围:") + std::to_string(index);
}

// The expected capacities grow by 4 up to 12, by 16 from 12 to 76, then by a quarter with integer
// division: 76 + 19 = 95 and 95 + 23 = 118.
TEST(VirtualList, CapacityGrowsByFourThenSixteenThenAQuarter) {
    RecordingList list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(RecordingList::Item(i));
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    EXPECT_EQ(list.Count(), 100);
}

TEST(VirtualList, InsertGrowsByTheSameRule) {
    RecordingList list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 30; ++i) {
        list.Insert(0, RecordingList::Item(i));
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Inserting at the front each time must reach the same sizes as appending, ending at 44 after
    // 30 items.
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44}));
}

TEST(VirtualList, AddReturnsTheIndexAndKeepsOrder) {
    RecordingList list;
    EXPECT_EQ(list.Add(RecordingList::Item(10)), 0);
    EXPECT_EQ(list.Add(RecordingList::Item(11)), 1);
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{10, 11}));
    EXPECT_TRUE(list.OwnsItems());
}

struct IndexCase {
    const char* name;
    std::function<void(RecordingList&)> call;
    int64_t reported;
};

class BadIndex : public testing::TestWithParam<IndexCase> {};

// After AddValues(1, 3) the capacity is 4; it must still be 4 after the failing call, so the check
// has to come before any growth, shift or release.
TEST_P(BadIndex, RaisesTheIndexMessageAndLeavesTheListUnchanged) {
    RecordingList list;
    list.AddValues(1, 3);
    EXPECT_EQ(MessageOf([&] { GetParam().call(list); }), IndexMessage(GetParam().reported));
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_TRUE(list.freed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    VirtualList, BadIndex,
    testing::Values(IndexCase{"GetAtCount", [](RecordingList& l) { l.Get(3); }, 3},
                    IndexCase{"GetNegative", [](RecordingList& l) { l.Get(-1); }, -1},
                    IndexCase{"DeleteAtCount", [](RecordingList& l) { l.Delete(3, true); }, 3},
                    IndexCase{"FreeAtNegative", [](RecordingList& l) { l.FreeAt(-2); }, -2},
                    IndexCase{"InsertPastCount",
                              [](RecordingList& l) { l.Insert(4, RecordingList::Item(9)); }, 4},
                    IndexCase{"InsertNegative",
                              [](RecordingList& l) { l.Insert(-1, RecordingList::Item(9)); }, -1},
                    IndexCase{"CapacityBelowCount", [](RecordingList& l) { l.SetCapacity(2); }, 2},
                    IndexCase{"CapacityAboveLimit",
                              [](RecordingList& l) { l.SetCapacity(134217728); }, 134217728}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VirtualList, SetCountOutsideTheLimitsRaisesTheCountMessage) {
    RecordingList list;
    list.AddValues(1, 2);
    // Both a negative count and 134217728 are refused, and the two items remain.
    for (int32_t count : {-5, 134217728}) {
        EXPECT_EQ(MessageOf([&] { list.SetCount(count, false); }),
                  Local("List Count不正确:") + std::to_string(count));
    }
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{1, 2}));
}

TEST(VirtualList, InsertAtCountAppendsAndInsertShiftsUp) {
    RecordingList list;
    list.AddValues(1, 3);
    list.Insert(3, RecordingList::Item(4));
    list.Insert(0, RecordingList::Item(0));
    // This insert comes after the one at the front, so index 2 lands between the shifted 1 and 2.
    list.Insert(2, RecordingList::Item(9));
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{0, 1, 9, 2, 3, 4}));
}

TEST(VirtualList, DeleteReleasesOnlyWhenAsked) {
    RecordingList list;
    list.AddValues(1, 4);
    list.Delete(1, true);
    EXPECT_EQ(list.freed, (std::vector<intptr_t>{2}));
    list.Delete(0, false);
    EXPECT_EQ(list.freed, (std::vector<intptr_t>{2}));
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{3, 4}));
}

TEST(VirtualList, FreeAtReleasesAndEmptiesTheSlotButKeepsTheCount) {
    RecordingList list;
    list.AddValues(1, 3);
    list.FreeAt(1);
    EXPECT_EQ(list.freed, (std::vector<intptr_t>{2}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(1), nullptr);
}

TEST(VirtualList, SetCountUpLeavesEmptySlots) {
    RecordingList list;
    list.SetCount(5, false);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_GE(list.Capacity(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.Get(i), nullptr);
}

// Shrinking with release frees from the end downward, 5 then 4 then 3; shrinking without release
// calls FreeItem for nothing.
TEST(VirtualList, SetCountDownReleasesFromTheLastItem) {
    RecordingList list;
    list.AddValues(1, 5);
    list.SetCount(2, true);
    EXPECT_EQ(list.freed, (std::vector<intptr_t>{5, 4, 3}));
    EXPECT_EQ(list.Values(), (std::vector<intptr_t>{1, 2}));
    list.SetCount(0, false);
    EXPECT_EQ(list.freed.size(), 3u);
}

// Items 2 and 3 were dropped without release, so growing the count again must show empty slots
// rather than the old pointers.
TEST(VirtualList, SetCountUpAfterShrinkingShowsNoStaleItems) {
    RecordingList list;
    list.AddValues(1, 4);
    list.SetCount(1, false);
    list.SetCount(3, false);
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Get(2), nullptr);
}

TEST(VirtualList, ClearDropsTheCapacityAndFreeAllKeepsIt) {
    RecordingList list;
    list.AddValues(1, 6);
    list.FreeAll();
    EXPECT_EQ(list.Count(), 0);
    // Six adds grew the capacity to 8, and FreeAll keeps it while releasing in reverse order;
    // Clear(false) then drops the capacity to 0 and frees nothing.
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list.freed, (std::vector<intptr_t>{6, 5, 4, 3, 2, 1}));
    list.AddValues(1, 2);
    list.Clear(false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.freed.size(), 6u);
}

struct Tracked {
    explicit Tracked(std::vector<int>& log, int id) : log_(log), id_(id) {}
    ~Tracked() { log_.push_back(id_); }
    std::vector<int>& log_;
    int id_;
};

TEST(RecordList, DestructionReleasesOwnedRecords) {
    std::vector<int> destroyed;
    {
        RecordListClass<Tracked> list;
        list.Add(std::make_unique<Tracked>(destroyed, 1));
        list.Insert(0, std::make_unique<Tracked>(destroyed, 0));
        EXPECT_EQ(list.At(1)->id_, 1);
        list.Delete(0, true);
        EXPECT_EQ(destroyed, (std::vector<int>{0}));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1}));
}

// The list gets a unique_ptr to the record that kept still owns; with ownership off it must not
// destroy it, and kept destroys it at the end of the test, after the check, while destroyed,
// declared earlier, is still alive.
TEST(RecordList, ListThatDoesNotOwnItsItemsLeavesThem) {
    std::vector<int> destroyed;
    auto kept = std::make_unique<Tracked>(destroyed, 5);
    {
        RecordListClass<Tracked> list;
        list.SetOwnsItems(false);
        list.Add(std::unique_ptr<Tracked>(kept.get()));
    }
    EXPECT_TRUE(destroyed.empty());
}

// The items point at local ints, so the list must leave them alone even when Delete is asked to
// release.
TEST(List, NeverReleasesItsItems) {
    int a = 1;
    int b = 2;
    ListClass list;
    list.Add(&a);
    list.Add(&b);
    list.Delete(0, true);
    list.FreeAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(a + b, 3);
}

} // namespace
} // namespace vorel
