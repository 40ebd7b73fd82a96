/*
 * Checks the intrusive reference counting of CSmartPtr over objects that derive from
 * CSmartPtrAble, and checks the fields and success rule of CTWError. Counted keeps the number of
 * live instances in the static alive. The fixture's TearDown requires alive to be back at zero
 * after each fixture test, so a leak or a double delete fails the test that caused it. The pointer
 * tests trace RefCount through copies, assignment, reset, self-assignment and building a base
 * pointer from a derived one. The last test copies each CTWError factory result over a zeroed
 * error and reads back source, severity, code and IsSuccess.
 */
#include "foundation/CSmartPtr.h"
#include "foundation/CTWError.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

// Counts live instances so that every test can see exactly when one dies.
class Counted : public Cloneable<Counted>, public CSmartPtrAble {
public:
    Counted() { ++alive; }
    // Both bases are copied from o, yet CopiesAndClonesStartUncounted expects the new object's
    // count to be 0.
    Counted(const Counted& o) : Cloneable<Counted>(o), CSmartPtrAble(o), value(o.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() override { --alive; }
    // The flag is ignored; clones go through the copy constructor, so they also start at count 0.
    Counted* Clone(bool) override { return new Counted(*this); }

    static inline int alive = 0;
    int value = 0;
};

class Derived : public Counted {};

class SmartPtrTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(Counted::alive, 0) << "an object leaked or died twice"; }
};

} // namespace

TEST_F(SmartPtrTest, CountsCopiesAndReleasesOnLast) {
    CSmartPtr<Counted> a(new Counted);
    EXPECT_EQ(a->RefCount(), 1);
    {
        CSmartPtr<Counted> b(a);
        CSmartPtr<Counted> c;
        c = b;
        EXPECT_EQ(a->RefCount(), 3);
        b.reset();
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
    }
    EXPECT_EQ(a->RefCount(), 1);
    a = nullptr;
    EXPECT_EQ(Counted::alive, 0);

    // Null pointers copy, assign and die without touching anything.
    CSmartPtr<Counted> n1;
    CSmartPtr<Counted> n2(n1);
    n1 = n2;
    EXPECT_EQ(n1.get(), nullptr);
    EXPECT_TRUE(n2 == nullptr);
}

TEST_F(SmartPtrTest, SelfAssignmentKeepsTheObject) {
    CSmartPtr<Counted> p(new Counted);
    CSmartPtr<Counted>& alias = p;
    // Self-assignment, whether through a reference or with the raw pointer already held, leaves
    // the count at 1 and the object alive.
    p = alias;
    EXPECT_EQ(p->RefCount(), 1);
    p = p.get();
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(Counted::alive, 1);
}

TEST_F(SmartPtrTest, AssignmentReleasesThePreviousObject) {
    CSmartPtr<Counted> p(new Counted);
    Counted* second = new Counted;
    // p held the first object alone, so replacing it deletes that object and alive stays at 1.
    p = second;
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(p.get(), second);

    // A base pointer shares the count of a derived one.
    CSmartPtr<Derived> d(new Derived);
    CSmartPtr<Counted> base(d);
    EXPECT_EQ(d->RefCount(), 2);
}

TEST_F(SmartPtrTest, CopiesAndClonesStartUncounted) {
    CSmartPtr<Counted> a(new Counted);
    CSmartPtr<Counted> b(a);
    a->value = 7;

    Counted copy(*a);
    EXPECT_EQ(copy.RefCount(), 0);
    EXPECT_EQ(copy.value, 7);

    Counted* clone = a->Clone(true);
    EXPECT_EQ(clone->RefCount(), 0);
    CSmartPtr<Counted> held(clone);
    EXPECT_EQ(clone->RefCount(), 1);

    // Assigning an object copies contents, never the count.
    *held = *a;
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(a->RefCount(), 2);
}

TEST(CTWError, RecordsAndSuccess) {
    const struct {
        CTWError error;
        int source, severity, code;
        bool success;
    } rows[] = {
        {CTWError::Success(), 0, 0, 0, true},
        {CTWError::Failure(), 0, 3, 1, false},
        {CTWError::NotSupported(), 0, 4, 0, true}, // harmless: counts as success
        {CTWError::DateOutside(), 1, 3, 1, false},
        {CTWError::Strata(-51), 5, 3, -51, false},
        {CTWError(0, 4, 0), 0, 4, 0, true},
    };
    for (const auto& r : rows) {
        // Starting from an error whose fields are all 0 shows that assignment carries over source,
        // severity and code.
        CTWError copy(0, 0, 0);
        copy = r.error;
        EXPECT_EQ(copy.source, r.source);
        EXPECT_EQ(copy.severity, r.severity);
        EXPECT_EQ(copy.code, r.code);
        EXPECT_EQ(copy.IsSuccess(), r.success);
    }
}
