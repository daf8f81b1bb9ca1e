/*
 * Checks lookup of components by integer id, on a lone component and on a compound that maps ids
 * to registered components, and the packing of four-character codes. The compound only refers to
 * what is registered, so the fixture keeps its own list and frees from it. A component made there
 * therefore stays valid after it was refused, removed or cleared.
 */
#include "kiv/Component.h"
#include "kiv/FourCC.h"

#include <gtest/gtest.h>

namespace {

kiv::CInterfaceComponent* component(int id)
{
    auto* c = new kiv::CInterfaceComponent();
    c->setId(id);
    return c;
}

TEST(Component, PlainComponentAnswersOnlyItsOwnId)
{
    kiv::CInterfaceComponent c;
    c.setId(7);
    EXPECT_EQ(c.queryInterface(7), &c);
    EXPECT_EQ(c.queryInterface(0), nullptr);
    EXPECT_EQ(c.queryInterface(8), nullptr);
    EXPECT_EQ(c.addInterface(&c), nullptr);
    EXPECT_FALSE(c.removeInterface(7));
    EXPECT_FALSE(c.removeInterface(&c));
}

TEST(Component, TopLevelWhenOwnerIsNullOrItself)
{
    kiv::CInterfaceComponent c, owner;
    EXPECT_TRUE(c.isTopLevel());
    c.setOwner(&c);
    EXPECT_TRUE(c.isTopLevel());
    c.setOwner(&owner);
    EXPECT_FALSE(c.isTopLevel());
}

class Compound : public ::testing::Test {
protected:
    ~Compound() override
    {
        // This body runs before the members are destroyed, so compound outlives the components and
        // its destructor must not dereference entries that are still mapped.
        for (auto* c : owned)
            delete c;
    }
    kiv::CInterfaceComponent* make(int id) { return owned.emplace_back(component(id)); }

    kiv::CMappedInterfaceCompound compound;
    std::vector<kiv::CInterfaceComponent*> owned;
};

TEST_F(Compound, OwnIdWinsOverAMappedEntry)
{
    compound.setId(1004);
    auto* other = make(1004);
    EXPECT_EQ(compound.registerInterface(other, 1004), other);
    // The registration succeeded, but the compound's own id is matched before the map, which hides
    // the entry.
    EXPECT_EQ(compound.queryInterface(1004), &compound);
}

TEST_F(Compound, SecondRegistrationUnderAnIdIsRefused)
{
    auto* first = make(5);
    auto* second = make(5);
    EXPECT_EQ(compound.registerInterface(first, 5), first);
    EXPECT_EQ(compound.registerInterface(second, 5), nullptr);
    EXPECT_EQ(compound.queryInterface(5), first);
    // addInterface takes the id from the component itself, here 5, which first already holds.
    EXPECT_EQ(compound.addInterface(second), nullptr);
}

TEST_F(Compound, OneComponentUnderTwoIds)
{
    auto* controller = make(5);
    compound.registerInterface(controller, 5);
    compound.registerInterface(controller, 6);
    EXPECT_EQ(compound.queryInterface(5), controller);
    EXPECT_EQ(compound.queryInterface(6), controller);
}

TEST_F(Compound, NullComponentIsAnsweredAsNull)
{
    EXPECT_EQ(compound.registerInterface(nullptr, 3), nullptr);
    EXPECT_EQ(compound.queryInterface(3), nullptr);
    // The null registration still takes up an entry, so it counts here although the lookup gave
    // null.
    EXPECT_EQ(compound.clearInterfaces(), 1);
}

TEST_F(Compound, RemoveByComponentUsesItsIdNotThePointer)
{
    auto* mapped = make(2);
    auto* stranger = make(2);
    compound.addInterface(mapped);
    // stranger was never added, yet its id 2 matches the entry of mapped, and that entry goes.
    EXPECT_TRUE(compound.removeInterface(stranger));
    EXPECT_EQ(compound.queryInterface(2), nullptr);
    EXPECT_FALSE(compound.removeInterface(2));
}

TEST_F(Compound, ClearAnswersTheNumberOfEntriesAndKeepsComponents)
{
    EXPECT_EQ(compound.clearInterfaces(), 0);
    auto* a = make(1);
    compound.addInterface(a);
    compound.addInterface(make(2));
    EXPECT_EQ(compound.clearInterfaces(), 2);
    EXPECT_EQ(compound.queryInterface(1), nullptr);
    EXPECT_EQ(a->getId(), 1); // still alive: the compound does not own it
}

TEST(FourCC, PacksBigEndianAndPadsWithZero)
{
    static_assert(kiv::fourCC("chnk") == 0x63686E6Bu);
    // 'A' is 0x41 and 'B' is 0x42; they fill the top two bytes and the missing two stay zero.
    EXPECT_EQ(kiv::fourCC("AB"), 0x41420000u);
    EXPECT_EQ(kiv::fourCC(""), 0u);
    EXPECT_EQ(kiv::fourCC(std::string("GDL1x")), kiv::fourCC("GDL1"));
    EXPECT_EQ(kiv::fourCCToString(kiv::fourCC("elck")), "elck");
    // The padding zeros are dropped again on the way back.
    EXPECT_EQ(kiv::fourCCToString(kiv::fourCC("AB")), "AB");
    EXPECT_EQ(kiv::byteSwap32(kiv::fourCC("Kzmo")), kiv::fourCC("omzK"));
}

} // namespace
