/*
 * Checks that a Field takes a text whole or keeps what it held: Assign and Append refuse one that
 * would exceed 255 bytes or that holds a NUL. Most tests set some content first and then compare
 * View and CStr, since the length and the terminating NUL must stay in step.
 */
#include "text/field.h"

#include <gtest/gtest.h>

#include <string>

namespace veltram {
namespace {

using namespace std::string_view_literals;

const std::string k255(255, 'x');
const std::string k256(256, 'x');

struct AssignCase {
  std::string_view text;
  bool fits;
};

TEST(FieldTest, AssignTakesWhatFitsExactlyAndRefusesTheRest) {
  const AssignCase cases[] = {
      {"", true},    {"photo.jpg", true}, {k255, true},
      {k256, false}, {"a\0b"sv, false},   {"\0"sv, false},
  };
  for (const AssignCase& c : cases) {
    Field field;
    // With content already there, a refusal shows: "before" must survive it, while the accepted
    // empty text must replace it.
    field.Assign("before");
    EXPECT_EQ(field.Assign(c.text), c.fits) << c.text.size();
    EXPECT_EQ(field.View(), c.fits ? c.text : "before"sv) << c.text.size();
    EXPECT_EQ(std::string(field.CStr()), field.View());
  }
}

TEST(FieldTest, JoinedPartsAreCheckedAsAWhole) {
  Field field;
  EXPECT_TRUE(field.Assign({std::string(200, 'a'), std::string(55, 'b')}));
  EXPECT_EQ(field.Size(), 255u);
  // 200 + 56 = 256, one too many, though either part would fit alone.
  EXPECT_FALSE(field.Assign({std::string(200, 'a'), std::string(56, 'b')}));
  EXPECT_EQ(field.Size(), 255u);
  EXPECT_FALSE(field.Append("c"));
  EXPECT_EQ(field.View(), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(FieldTest, AppendRefusesANulOrAnOverflowAndKeepsTheContent) {
  Field field;
  field.Assign("dest");
  EXPECT_FALSE(field.Append({"/", "a\0"sv}));
  EXPECT_EQ(field.View(), "dest");
  EXPECT_TRUE(field.Append({"/", "a"}));
  EXPECT_EQ(field.View(), "dest/a");
  EXPECT_STREQ(field.CStr(), "dest/a");
}

TEST(FieldTest, AssignMayTakeItsOwnContent) {
  Field field;
  field.Assign("stem");
  // The first part is a view of the field being overwritten.
  EXPECT_TRUE(field.Assign({field.View(), "0"}));
  EXPECT_EQ(field.View(), "stem0");
}

TEST(FieldTest, DropFrontMovesTheRestToTheFront) {
  Field field;
  field.Assign("..jpg");
  field.DropFront(2);
  EXPECT_EQ(field.View(), "jpg");
  EXPECT_STREQ(field.CStr(), "jpg");
  // Dropping more than the three characters left empties the field.
  field.DropFront(10);
  EXPECT_TRUE(field.Empty());
  EXPECT_STREQ(field.CStr(), "");
}

}  // namespace
}  // namespace veltram
