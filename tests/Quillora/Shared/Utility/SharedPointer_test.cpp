/*
 * Checks shared ownership through the count of holders and a deletion counter kept outside the
 * object. Counted raises that counter in its destructor, so a missing or repeated delete shows as
 * a wrong number. The counter is declared before the pointers in each test, because the last
 * pointer to go still writes to it.
 */
#include "Quillora/Shared/Utility/SharedPointer.h"

#include <gtest/gtest.h>

namespace {

struct Counted {
  explicit Counted(int* deletions) : deletions(deletions) {}
  virtual ~Counted() { ++*deletions; }
  int value = 7;
  int* deletions;
};

TEST(SharedPointer, CopiesShareOneCountAndTheLastDeletesOnce) {
  int deletions = 0;
  {
    CSharedPointer<Counted> a(new Counted(&deletions));
    CSharedPointer<Counted> b(a);
    {
      CSharedPointer<Counted> c;
      c = b;
      EXPECT_EQ(a.GetCount(), 3);
    }
    // The inner block released c, taking the count from 3 to 2 without deleting anything.
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(SharedPointer, AssigningTheSameObjectLeavesTheCount) {
  int deletions = 0;
  CSharedPointer<Counted> a(new Counted(&deletions));
  CSharedPointer<Counted> b(a);
  CSharedPointer<Counted>& self = a;
  a = self;
  a = b;
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(deletions, 0);
  // Assigning another object releases the old one when this was its last holder.
  CSharedPointer<Counted> other(new Counted(&deletions));
  a = other;
  // b was the last holder of the first object, so this assignment deletes it; a, b and other now
  // share the second.
  b = other;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(other.GetCount(), 3);
}

TEST(SharedPointer, EmptyPointerThrowsTheDocumentedTexts) {
  CSharedPointer<Counted> empty(nullptr);
  CSharedPointer<Counted> copy(empty);
  copy = empty;
  EXPECT_EQ(copy.GetCount(), 0);
  // The const reference selects the const overload of operator->, which has its own text.
  const CSharedPointer<Counted>& constEmpty = empty;
  auto message = [](auto&& fn) {
    try {
      fn();
    } catch (const CVekException& e) {
      EXPECT_EQ(e.GetCode(), 0u);
      return e.GetMessage();
    }
    // Returned when nothing was thrown, so the comparison fails with a readable text.
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { return empty->value; }),
            "cannot access class members: NULL pointer in T* operator-> () const");
  EXPECT_EQ(message([&] { return constEmpty->value; }),
            "cannot access class members: NULL pointer const T* operator-> () const");
  EXPECT_EQ(message([&] { return (*constEmpty).value; }),
            "cannot derefence: NULL pointer in const T& CSharedPointer::operator * () const");
}

}  // namespace
