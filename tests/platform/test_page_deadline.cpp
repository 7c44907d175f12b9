// The time bound on one page: its setting, its expiry as poppler's abort callbacks see it, and its reason.
#include <gtest/gtest.h>

#include <QByteArray>

#include "PageDeadline.h"

using namespace std::chrono_literals;

// Each row pairs a raw setting with the bound it should give. Empty, zero, negative, non-numeric,
// nan and inf all fall back to 60 s. A tiny positive value such as 0.0001 comes out as 1 ms, not
// zero.
TEST(PageDeadline, SettingTakesPositiveSecondsAndSetsOtherValuesAside) {
    const struct {
        const char* value;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"", 60s}, {"2", 2s}, {"0.25", 250ms}, {"0.0001", 1ms}, {"0", 60s}, {"-3", 60s}, {"ten", 60s},
        {"nan", 60s}, {"inf", 60s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageTimeLimitFrom(QByteArray(c.value)), c.limit) << c.value;
}

TEST(PageDeadline, ExpiresForItsCallbacksOnceItsTimeIsUp) {
    // A zero limit is already over when the deadline is made, so both expired() and the static
    // abort callback report it at once.
    PageDeadline spent(0ms);
    EXPECT_TRUE(spent.expired());
    EXPECT_TRUE(PageDeadline::AbortCheck(&spent));

    PageDeadline ahead(1h);
    EXPECT_FALSE(ahead.expired());
    EXPECT_FALSE(PageDeadline::AbortCheck(&ahead));
    EXPECT_EQ(ahead.limit(), 1h);
}

TEST(PageDeadline, ReasonNamesThePageAndTheBound) {
    EXPECT_EQ(PageTimeFailure(3, 60s), QStringLiteral("page 3 took longer than 60 s"));
    // 1500 ms is written as 1.5 s, so the reason keeps fractional seconds.
    EXPECT_EQ(PageTimeFailure(12, 1500ms), QStringLiteral("page 12 took longer than 1.5 s"));
}
