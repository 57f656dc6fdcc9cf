// The journal of a relationship's set: what it gained and lost since it
// began, through every way the set changes, below and above the size at
// which the set indexes its members. The set never looks into its objects,
// so stand-in addresses do.
#include "Platform/ObjectStore/ManagedObjectSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

using platform::ManagedObject;
using platform::ManagedObjectSet;

namespace {

ManagedObject* member(std::uintptr_t n)
{
    return reinterpret_cast<ManagedObject*>(n * 16);
}

std::set<ManagedObject*> asSet(const std::vector<ManagedObject*>& objects)
{
    return std::set<ManagedObject*>(objects.begin(), objects.end());
}

std::set<ManagedObject*> contents(const ManagedObjectSet& set)
{
    return std::set<ManagedObject*>(set.begin(), set.end());
}

// The set at the journal's start, from the set and the journal.
std::set<ManagedObject*> atStart(const ManagedObjectSet& set)
{
    std::set<ManagedObject*> result = contents(set);
    for (ManagedObject* object : set.addedSinceJournal())
        EXPECT_EQ(result.erase(object), 1u);
    for (ManagedObject* object : set.removedSinceJournal())
        EXPECT_TRUE(result.insert(object).second);
    return result;
}

} // namespace

TEST(ManagedObjectSetTest, journalGivesBackTheSetAsItWasThroughEveryChange)
{
    for (const std::uintptr_t size : {std::uintptr_t(3), std::uintptr_t(100)}) {
        SCOPED_TRACE(size);
        ManagedObjectSet set;
        for (std::uintptr_t i = 1; i <= size; ++i)
            set.insertNew(member(i));
        const std::set<ManagedObject*> before = contents(set);
        set.beginJournal();
        EXPECT_TRUE(set.isJournaling());

        EXPECT_TRUE(set.remove(member(1)));
        EXPECT_FALSE(set.remove(member(1000)));                       // never there: no trace
        EXPECT_TRUE(set.insert(member(1001)));
        EXPECT_FALSE(set.insert(member(2)));                          // there already: no trace
        set.insertNew(member(1002));
        EXPECT_TRUE(set.remove(member(1002)));                        // added and removed: no trace
        EXPECT_TRUE(set.remove(member(3)));
        set.insertNew(member(3));                                     // removed and added: no trace
        EXPECT_EQ(asSet(set.addedSinceJournal()), (std::set<ManagedObject*>{member(1001)}));
        EXPECT_EQ(asSet(set.removedSinceJournal()), (std::set<ManagedObject*>{member(1)}));
        EXPECT_EQ(atStart(set), before);

        // Emptied and refilled: the set goes away and comes back.
        set.clear();
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(atStart(set), before);
        set.insertNew(member(2));
        set.insertNew(member(2000));
        EXPECT_EQ(atStart(set), before);

        // Replaced by another set: the other set's journal does not come along.
        ManagedObjectSet other;
        other.beginJournal();
        other.insertNew(member(2));
        other.insertNew(member(3000));
        set = std::move(other);
        EXPECT_FALSE(other.isJournaling());
        EXPECT_EQ(contents(set), (std::set<ManagedObject*>{member(2), member(3000)}));
        EXPECT_EQ(atStart(set), before);

        // A new start forgets the changes so far; the end forgets the journal.
        set.beginJournal();
        EXPECT_TRUE(set.addedSinceJournal().empty());
        EXPECT_TRUE(set.removedSinceJournal().empty());
        set.remove(member(2));
        EXPECT_EQ(atStart(set), (std::set<ManagedObject*>{member(2), member(3000)}));
        set.endJournal();
        EXPECT_FALSE(set.isJournaling());
        EXPECT_TRUE(set.removedSinceJournal().empty());
    }
}

TEST(ManagedObjectSetTest, journalMovesWithTheSet)
{
    ManagedObjectSet set;
    set.insertNew(member(1));
    set.beginJournal();
    set.insertNew(member(2));
    ManagedObjectSet moved(std::move(set));
    EXPECT_FALSE(set.isJournaling());
    EXPECT_TRUE(moved.isJournaling());
    moved.remove(member(1));
    EXPECT_EQ(asSet(moved.addedSinceJournal()), (std::set<ManagedObject*>{member(2)}));
    EXPECT_EQ(asSet(moved.removedSinceJournal()), (std::set<ManagedObject*>{member(1)}));
    // Without a journal a set changes as before and answers no changes.
    set.insertNew(member(5));
    EXPECT_TRUE(set.addedSinceJournal().empty());
}
