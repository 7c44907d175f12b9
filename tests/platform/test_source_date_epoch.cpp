// The writers' clock: SOURCE_DATE_EPOCH read strictly (whole seconds, digits only), written as PDF dates in UTC;
// without it, the local time with its offset.

#include <QByteArray>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "ReproducibleOutput.h"

namespace {

// Sets SOURCE_DATE_EPOCH for one scope (unset for a null value) and puts back what was there.
class EpochScope {
public:
    explicit EpochScope(const char* value) : m_had(qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH")),
                                             m_old(qgetenv("SOURCE_DATE_EPOCH")) {
        if (value)
            qputenv("SOURCE_DATE_EPOCH", value);
        else
            qunsetenv("SOURCE_DATE_EPOCH");
    }
    ~EpochScope() {
        if (m_had)
            qputenv("SOURCE_DATE_EPOCH", m_old);
        else
            qunsetenv("SOURCE_DATE_EPOCH");
    }

private:
    bool m_had;
    QByteArray m_old;
};

TEST(ReproducibleOutput, SourceDateEpochStandsForNowWhenItIsWholeSeconds) {
    const struct Case {
        const char* value;
        std::optional<qint64> epoch;
        const char* date;  // the PDF date written, when the value is used
    } cases[] = {
        {"0", 0, "D:19700101000000Z"},
        {"1767323045", 1767323045, "D:20260102030405Z"},
        {"253402300799", 253402300799, "D:99991231235959Z"},  // the last second a four-digit year holds
        {"253402300800", std::nullopt, nullptr},
        {"-1", std::nullopt, nullptr},
        {"+5", std::nullopt, nullptr},
        {" 1767323045", std::nullopt, nullptr},
        {"1767323045.5", std::nullopt, nullptr},
        {"1e9", std::nullopt, nullptr},
        {"99999999999999999999", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {nullptr, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const EpochScope scope(c.value);
        const char* shown = c.value ? c.value : "(unset)";
        EXPECT_EQ(SourceDateEpoch(), c.epoch) << shown;
        EXPECT_EQ(OutputIsReproducible(), c.epoch.has_value()) << shown;
        const std::string now = PDFDateNow();
        if (c.date) {
            EXPECT_EQ(now, c.date) << shown;
        } else {
            // The clock's own time, with its offset from UTC.
            EXPECT_EQ(now.rfind("D:20", 0), 0u) << shown << ": " << now;
            EXPECT_GE(now.size(), 16u) << shown << ": " << now;
        }
    }
}

}  // namespace
