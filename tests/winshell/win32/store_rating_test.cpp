// The Store adapter outside a Store package, as every test run is: the
// rating dialog is refused before the Windows Runtime is touched.

#include "winshell/store_rating.h"

#include <gtest/gtest.h>

namespace sprelo {
namespace {

TEST(Win32StoreRating, OutsideAPackageTheDialogIsRefusedAsNotPackaged) {
  const auto store = system_store_rating();
  const auto answer = store->request_rate_and_review(NO_WINDOW);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), STORE_NOT_PACKAGED);
}

}  // namespace
}  // namespace sprelo
