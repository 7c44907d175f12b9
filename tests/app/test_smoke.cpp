/*
 * Builds the app's window, shows it, and checks that it reports being visible.
 */
#include "AppDelegate.h"

#include <gtest/gtest.h>

TEST(AppDelegateTest, WindowCanBeBuilt) {
    AppDelegate window;
    window.show();
    EXPECT_TRUE(window.isVisible());
}
