#include "platform/random.h"
#include "trans/catalogue.h"

#include <gtest/gtest.h>

using namespace gb;

TEST(EffectCatalogue, NamesAsListed)
{
    EXPECT_STREQ(EffectName(1), "Slide From Up Left");
    EXPECT_STREQ(EffectName(20), "Sliding Columns From Up & Bottom");
    EXPECT_STREQ(EffectName(82), "Propeller Counter-Clockwise");
    EXPECT_STREQ(EffectName(120), "Fade Unfold From Bottom");
    EXPECT_EQ(EffectName(0), nullptr);
    EXPECT_EQ(EffectName(121), nullptr);
    for (int n = 1; n <= kEffectCount; ++n)
        EXPECT_NE(EffectName(n), nullptr);
}

TEST(EffectCatalogue, EncodingWalksTheListInOrder)
{
    std::array<bool, kEffectCount> checked{};
    checked[119] = checked[0] = checked[4] = true; // ticked as 120, 1, 5
    EXPECT_EQ(EncodeEffects(checked), std::string("\x01\x05\x78"));
    EXPECT_EQ(EncodeEffects({}), "");

    // Decoding skips bytes that name no entry, and repetitions check once.
    const auto decoded = DecodeEffects(std::string("\x05\x00\x79\x05\x78\xFF", 6));
    for (int i = 0; i < kEffectCount; ++i)
        EXPECT_EQ(decoded[size_t(i)], i == 4 || i == 119) << i;
}

TEST(EffectCatalogue, RandomEffectPicksAByteOfTheString)
{
    EXPECT_EQ(RandomEffect(""), 0);
    EXPECT_EQ(RandomEffect("\x2A"), 42);
    SetRandomSource([](int n) { return n - 1; });
    EXPECT_EQ(RandomEffect(std::string("\x01\x02\x77", 3)), 0x77);
    SetRandomSource(nullptr);
    // A byte outside 1..120 comes back as it is; the engine turns it into a random effect.
    EXPECT_EQ(RandomEffect("\xFF"), 255);
}

TEST(EffectCatalogue, SpeedsAndTheirDurations)
{
    EXPECT_EQ(SpeedDurations(1), 15000);
    EXPECT_EQ(SpeedDurations(4), 4000);
    EXPECT_EQ(SpeedDurations(5), 3000);
    EXPECT_EQ(SpeedDurations(6), 3500); // longer than 5, as the table has it
    EXPECT_EQ(SpeedDurations(10), 500);
    EXPECT_EQ(SpeedDurations(0), 15000);
    EXPECT_EQ(SpeedDurations(-1), 15000);
    EXPECT_EQ(SpeedDurations(11), 500);
}

TEST(EffectCatalogue, ItemEffectsApplyOnlyWithTheirOwnSpeed)
{
    SetRandomSource([](int) { return 0; });
    // Speed -1: the settings, even with item effects present.
    EffectChoice c = ChooseEffect("\x07", 9, "\x2A", -1);
    EXPECT_EQ(c.number, 7);
    EXPECT_EQ(c.durationMs, 1000);
    // Own speed with an empty list: an instant cut.
    c = ChooseEffect("\x07", 9, "", 2);
    EXPECT_EQ(c.number, 0);
    EXPECT_EQ(c.durationMs, 10000);
    c = ChooseEffect("\x07", 9, "\x2A", 6);
    EXPECT_EQ(c.number, 42);
    EXPECT_EQ(c.durationMs, 3500);
    SetRandomSource(nullptr);
}
