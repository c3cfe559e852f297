/*
 * Fixes the defaults, the reset and the copying of the custom command record, and the layout of
 * the small item that carries a command. Reset and Assign are checked with a Size below twelve, so
 * an implementation that handled only the bytes in use would fail.
 */
#include "Commands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CustomCommandTest, FreshRecordIsGotoPresetOne) {
    TCustomCommand command;
    EXPECT_EQ(command.Caption, "");
    EXPECT_EQ(command.Type, ctGotoPreset);
    EXPECT_EQ(command.PresetID, 1);
    EXPECT_EQ(command.Size, 12);
    const std::uint8_t zeros[12] = {};
    EXPECT_EQ(std::memcmp(command.Bytes, zeros, 12), 0) << "as a raw command it sends 12 zero bytes";
}

TEST(CustomCommandTest, ResetRestoresTheDefaults) {
    TCustomCommand command;
    command.Caption = "PTZ";
    command.Type = ctUserCommand;
    // The last array element, outside the Size of 3 set below, so Reset has to clear the whole
    // array.
    command.Bytes[11] = 9;
    command.Size = 3;
    command.PresetID = 200;
    command.Reset();
    EXPECT_EQ(command.Caption, "");
    EXPECT_EQ(command.Type, ctGotoPreset);
    EXPECT_EQ(command.Bytes[11], 0);
    EXPECT_EQ(command.Size, 12);
    EXPECT_EQ(command.PresetID, 1);
}

TEST(CustomCommandTest, AssignCopiesEveryFieldAndAllTwelveBytes) {
    TCustomCommand source;
    source.Caption = "Wycieraczka";
    source.Type = ctClearPreset;
    // Gives the bytes the distinct values 0xA0 to 0xAB, so a shifted or shortened copy differs.
    for (int i = 0; i < 12; ++i)
        source.Bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    source.Size = 2;
    source.PresetID = 77;

    TCustomCommand copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Caption, "Wycieraczka");
    EXPECT_EQ(copy.Type, ctClearPreset);
    EXPECT_EQ(std::memcmp(copy.Bytes, source.Bytes, 12), 0) << "bytes beyond Size are copied too";
    EXPECT_EQ(copy.Size, 2);
    EXPECT_EQ(copy.PresetID, 77);

    // Assigning a record to itself must not clear the source before it is read.
    copy.Assign(copy);
    EXPECT_EQ(copy.Caption, "Wycieraczka");
    EXPECT_EQ(std::memcmp(copy.Bytes, source.Bytes, 12), 0);
}

TEST(PelcoCommandItemTest, IsThreePlainBytesInOrder) {
    // A size of three rules out padding and wider fields.
    static_assert(sizeof(TPelcoCommandItem) == 3);
    TPelcoCommandItem item{200, 1, 32};
    EXPECT_EQ(item.Command, 200) << "commands above 17 are carried unchanged";
    EXPECT_EQ(item.Address, 1);
    EXPECT_EQ(item.Value, 32);
}

} // namespace
