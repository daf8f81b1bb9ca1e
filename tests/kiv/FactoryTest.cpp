/*
 * Exercises registries that map a class name to a creator function, with a separate registry for
 * each factory type. A registry outlives the single test, so the tests that register a name also
 * take it out again, either with unregisterClass or by letting a registration object go out of
 * scope. create hands back a raw pointer that the caller must own.
 */
#include "kiv/Factory.h"
#include "kivPlugin/CInitObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Shape {
    virtual ~Shape() = default;
    int sides = 0;
};

struct Other {
    virtual ~Other() = default;
};

Shape* makeTriangle(int scale)
{
    auto* s = new Shape();
    s->sides = 3 * scale;
    return s;
}

Shape* makeSquare()
{
    auto* s = new Shape();
    s->sides = 4;
    return s;
}

Other* makeOther()
{
    return new Other();
}

TEST(Factory, LibraryRegistrationIsFoundFromATestBinary)
{
    // No test here registers this name, so a non-null result depends on a registration made
    // elsewhere in the binary.
    std::unique_ptr<kivPlugin::CInitObject> init(kivPlugin::InitObjectFactory::create("KIVInitObject"));
    EXPECT_NE(init, nullptr);
    EXPECT_EQ(kivPlugin::InitObjectFactory::create("NoSuchClass"), nullptr);
}

TEST(Factory, UnknownNameAnswersNullAndLeavesTheRegistryUsable)
{
    using F = kiv::CFactory<Shape>;
    EXPECT_EQ(F::create("Square"), nullptr);
    F::registerClass("Square", &makeSquare);
    std::unique_ptr<Shape> s(F::create("Square"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sides, 4);
    F::unregisterClass("Square");
    EXPECT_EQ(F::create("Square"), nullptr);
}

TEST(Factory, SameNameInTwoFactoryTypesDoesNotConflict)
{
    kiv::CFactoryRegistration<kiv::CFactory<Shape>> square("Thing", &makeSquare);
    kiv::CFactoryRegistration<kiv::CFactory<Other>> other("Thing", &makeOther);
    kiv::CFactoryRegistration<kiv::CFactory1<Shape, int>> triangle("Thing", &makeTriangle);

    std::unique_ptr<Shape> s(kiv::CFactory<Shape>::create("Thing"));
    std::unique_ptr<Other> o(kiv::CFactory<Other>::create("Thing"));
    // The 2 is passed on to makeTriangle, giving 3 * 2 = 6 sides, whereas makeSquare would give 4.
    std::unique_ptr<Shape> t(kiv::CFactory1<Shape, int>::create("Thing", 2));
    ASSERT_TRUE(s && o && t);
    EXPECT_EQ(s->sides, 4);
    EXPECT_EQ(t->sides, 6);
}

TEST(Factory, LaterRegistrationReplacesTheCreator)
{
    using F = kiv::CFactory1<Shape, int>;
    F::registerClass("Poly", &makeTriangle);
    F::registerClass("Poly", [](int n) -> Shape* {
        auto* s = new Shape();
        s->sides = n;
        return s;
    });
    std::unique_ptr<Shape> s(F::create("Poly", 5));
    // The first creator would have answered 3 * 5 = 15.
    EXPECT_EQ(s->sides, 5);
    F::unregisterClass("Poly");
}

TEST(Factory, FactoryTypeThatNeverRegisteredAnswersNull)
{
    // A local type gives a factory type that no other code can name, so nothing can have
    // registered with it.
    struct Unused { };
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((kiv::CFactory1<Unused, double>::create("Anything", 1.0)), nullptr);
}

TEST(Factory, RegistrationObjectRemovesItsNameAgain)
{
    using F = kiv::CFactory<Shape>;
    {
        kiv::CFactoryRegistration<F> scoped("Scoped", &makeSquare);
        std::unique_ptr<Shape> s(F::create("Scoped"));
        EXPECT_NE(s, nullptr);
    }
    EXPECT_EQ(F::create("Scoped"), nullptr);
}

} // namespace
