#include "ValueList.h"
#include "NumberField.h"
#include "UsageError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const std::vector<TSweepValue>& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const TSweepValue& value : values)
        texts.push_back(value.Text);
    return texts;
}

struct TExpansion {
    const char* Given;
    std::vector<std::string> Texts;
};

void PrintTo(const TExpansion& expansion, std::ostream* out) {
    *out << "'" << expansion.Given << "'";
}

class ValueListExpansion : public testing::TestWithParam<TExpansion> {};

TEST_P(ValueListExpansion, GivesExactDecimalTexts) {
    const std::vector<TSweepValue> values = ValueList::Parse(GetParam().Given);
    EXPECT_EQ(Texts(values), GetParam().Texts);
    // Each value is the one its text gives when typed, bit for bit.
    for (const TSweepValue& value : values) {
        const long double typed = StrToFloatField(value.Text, ".");
        EXPECT_EQ(std::memcmp(&typed, &value.Value, 10), 0) << value.Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ValueListExpansion,
    testing::Values(TExpansion{"0.001:0.003:0.001", {"0.001", "0.002", "0.003"}},
                    TExpansion{"0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
                    TExpansion{"0.3:0.5:0.05", {"0.3", "0.35", "0.4", "0.45", "0.5"}},
                    // The end is a bound: a step that does not land on it stops short of it.
                    TExpansion{"0.3:0.45:0.1", {"0.3", "0.4"}},
                    TExpansion{"1:-1:-0.5", {"1", "0.5", "0", "-0.5", "-1"}},
                    TExpansion{"0.5:0.5:-1", {"0.5"}},
                    TExpansion{"1e-3:3E-3:+1e-3", {"0.001", "0.002", "0.003"}},
                    TExpansion{"0.10:0.30:0.05", {"0.1", "0.15", "0.2", "0.25", "0.3"}},
                    TExpansion{"100:300:100", {"100", "200", "300"}},
                    TExpansion{"1e30:3e30:1e30", {"1e30", "2e30", "3e30"}},
                    TExpansion{"2.5e-30:5e-30:2.5e-30", {"25e-31", "5e-30"}},
                    TExpansion{" 0.2 : 0.4 : 0.2 ", {"0.2", "0.4"}}));

INSTANTIATE_TEST_SUITE_P(Lists, ValueListExpansion,
                         testing::Values(TExpansion{"0.3", {"0.3"}}, TExpansion{" 0.3 ", {"0.3"}},
                                         TExpansion{"0.3,0.35, 0.4 ", {"0.3", "0.35", "0.4"}},
                                         TExpansion{"3.5e-1,0.35", {"3.5e-1", "0.35"}},
                                         TExpansion{"-1,+2", {"-1", "+2"}}));

TEST(ValueList, TenThousandValuesAreTheMost) {
    const std::vector<TSweepValue> values = ValueList::Parse("0:0.9999:0.0001");
    ASSERT_EQ(values.size(), 10000u);
    EXPECT_EQ(values[1].Text, "0.0001");
    EXPECT_EQ(values[4321].Text, "0.4321");
    EXPECT_EQ(values.back().Text, "0.9999");
    EXPECT_THROW(ValueList::Parse("0:1:0.0001"), EUsageError);
}

struct TRefusal {
    const char* Given;
    const char* Reason;
};

void PrintTo(const TRefusal& refusal, std::ostream* out) {
    *out << "'" << refusal.Given << "'";
}

class ValueListRefusal : public testing::TestWithParam<TRefusal> {};

TEST_P(ValueListRefusal, NamesTheTextAndTheReason) {
    try {
        ValueList::Parse(GetParam().Given);
        FAIL() << "accepted " << GetParam().Given;
    } catch (const EUsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ValueListRefusal,
    testing::Values(
        TRefusal{"abc", "'abc' is not a valid floating point value"},
        TRefusal{"", "'' is not a valid floating point value"},
        TRefusal{"0,3,", "'0,3,' has an empty value"},
        TRefusal{"0.3,,0.4", "'0.3,,0.4' has an empty value"},
        TRefusal{"0.3,x", "'x' is not a valid floating point value"},
        TRefusal{"0.3,0.3", "'0.3,0.3' has '0.3' twice"},
        TRefusal{"1e5000", "'1e5000' is not a valid floating point value"},
        TRefusal{"0.3:0.5", "'0.3:0.5' is not a range START:STOP:STEP"},
        TRefusal{"0.3:0.5:0.1:0.1", "'0.3:0.5:0.1:0.1' is not a range START:STOP:STEP"},
        TRefusal{"0.3:0.5:0", "'0.3:0.5:0' has a step of zero"},
        TRefusal{"0.3:0.5:-0e7", "'0.3:0.5:-0e7' has a step of zero"},
        TRefusal{"0.5:0.3:0.1", "'0.5:0.3:0.1' steps away from its end: the step's sign is wrong"},
        TRefusal{"0.3:0.5:-0.1",
                 "'0.3:0.5:-0.1' steps away from its end: the step's sign is wrong"},
        TRefusal{"0:1:0.0001", "'0:1:0.0001' has more than 10000 values"},
        TRefusal{"0:1e30:1e-30", "'0:1e30:1e-30' needs more than 36 digits to count out exactly"},
        TRefusal{"0.3:a:0.1", "'a' is not a valid floating point value"},
        TRefusal{"0.1:0.3:0.1,0.5", "'0.1:0.3:0.1,0.5' mixes a list and a range"}));

} // namespace
