/*
 * Compares built Pelco-D and Pelco-P frames byte by byte with expected hexadecimal text. Build and
 * BuildPanTilt start from a zeroed buffer, call the frame builder and pass the result through Hex,
 * which cuts it to the length of the protocol. Tests about bytes that must stay untouched fill the
 * buffer with a marker first and look at it directly. The two check byte functions are also tested
 * alone on a hand-made frame.
 */
#include "Zarvelunit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const TPelcoFrame& frame, int length) {
    std::string out;
    // Room for a blank, two digits and the terminating zero.
    char buf[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %.2X" : "%.2X", frame[i]);
        out += buf;
    }
    return out;
}

std::string Build(bool pelcoD, TPelcoCommand type, int address, std::uint8_t value) {
    // Zeroed because the builder leaves the command bytes alone for types above 17; the table rows
    // for 18 and 255 rely on finding zeros there.
    TPelcoFrame frame{};
    BuildCommandFrame(frame, pelcoD, type, address, value);
    return Hex(frame, pelcoD ? PelcoDFrameLength : PelcoPFrameLength);
}

std::string BuildPanTilt(bool pelcoD, std::uint8_t address, int pan, int tilt) {
    TPelcoFrame frame{};
    BuildPanTiltFrame(frame, pelcoD, address, pan, tilt);
    return Hex(frame, pelcoD ? PelcoDFrameLength : PelcoPFrameLength);
}

struct FrameCase {
    TPelcoCommand type;
    // Wider than the address byte so that rows can pass values such as 257, which becomes 1, and
    // negative numbers.
    int address;
    // Speed for movements: byte 4 for left and right, byte 5 for up and down, both for diagonals.
    // Preset commands carry it in byte 5 as the preset number; stop, zoom, focus and iris ignore
    // it, as the 0x55 in the stop row shows.
    std::uint8_t value;
    // Seven bytes, the last being the sum of bytes 1 to 5 modulo 256: for cmdLeft, 01+00+04+20+00
    // gives 25.
    const char* pelcoD;
    // Eight bytes, AF and then the XOR of everything before it: for cmdLeft, A0^04^20^AF gives 2B.
    // Focus and iris use other command bits than in Pelco-D.
    const char* pelcoP;
};

// The published examples plus every other command type once.
const FrameCase frameCases[] = {
    {cmdLeft, 1, 0x20, "FF 01 00 04 20 00 25", "A0 00 00 04 20 00 AF 2B"},
    {cmdStop, 1, 0x55, "FF 01 00 00 00 00 01", "A0 00 00 00 00 00 AF 0F"},
    {cmdGotoPreset, 1, 1, "FF 01 00 07 00 01 09", "A0 00 00 07 00 01 AF 09"},
    {cmdSetPreset, 3, 90, "FF 03 00 03 00 5A 60", "A0 02 00 03 00 5A AF 54"},
    {cmdFocusNear, 1, 0x33, "FF 01 00 80 00 00 81", "A0 00 01 00 00 00 AF 0E"},
    {cmdFocusFar, 1, 0, "FF 01 01 00 00 00 02", "A0 00 02 00 00 00 AF 0D"},
    {cmdRightUp, 1, 0x3F, "FF 01 00 0A 3F 3F 89", "A0 00 00 0A 3F 3F AF 05"},
    {cmdRight, 1, 0x10, "FF 01 00 02 10 00 13", "A0 00 00 02 10 00 AF 1D"},
    {cmdUp, 1, 0x10, "FF 01 00 08 00 10 19", "A0 00 00 08 00 10 AF 17"},
    {cmdDown, 1, 0x10, "FF 01 00 10 00 10 21", "A0 00 00 10 00 10 AF 0F"},
    {cmdLeftUp, 1, 0x01, "FF 01 00 0C 01 01 0F", "A0 00 00 0C 01 01 AF 03"},
    {cmdLeftDown, 1, 0x01, "FF 01 00 14 01 01 17", "A0 00 00 14 01 01 AF 1B"},
    {cmdRightDown, 1, 0x01, "FF 01 00 12 01 01 15", "A0 00 00 12 01 01 AF 1D"},
    {cmdZoomIn, 1, 9, "FF 01 00 20 00 00 21", "A0 00 00 20 00 00 AF 2F"},
    {cmdZoomOut, 1, 9, "FF 01 00 40 00 00 41", "A0 00 00 40 00 00 AF 4F"},
    {cmdIrisOpen, 1, 9, "FF 01 02 00 00 00 03", "A0 00 04 00 00 00 AF 0B"},
    {cmdIrisClose, 1, 9, "FF 01 04 00 00 00 05", "A0 00 08 00 00 00 AF 07"},
    {cmdClearPreset, 1, 2, "FF 01 00 05 00 02 08", "A0 00 00 05 00 02 AF 08"},
    // Movement with speed 0 keeps 0 in the speed byte.
    {cmdLeft, 1, 0, "FF 01 00 04 00 00 05", "A0 00 00 04 00 00 AF 0B"},
    // Only the low byte of the address counts; Pelco-P counts cameras from 0.
    {cmdStop, 0, 0, "FF 00 00 00 00 00 00", "A0 FF 00 00 00 00 AF F0"},
    {cmdStop, 256, 0, "FF 00 00 00 00 00 00", "A0 FF 00 00 00 00 AF F0"},
    {cmdStop, 257, 0, "FF 01 00 00 00 00 01", "A0 00 00 00 00 00 AF 0F"},
    {cmdStop, -1, 0, "FF FF 00 00 00 00 FF", "A0 FE 00 00 00 00 AF F1"},
    {cmdStop, -2147483647 - 1, 0, "FF 00 00 00 00 00 00", "A0 FF 00 00 00 00 AF F0"},
    // A type above 17 writes no command bytes: from a zero buffer that is the stop frame.
    {18, 1, 0x44, "FF 01 00 00 00 00 01", "A0 00 00 00 00 00 AF 0F"},
    {255, 1, 0x44, "FF 01 00 00 00 00 01", "A0 00 00 00 00 00 AF 0F"},
};

TEST(PelcoFrameTest, CommandFramesForBothProtocols) {
    for (const FrameCase& c : frameCases) {
        EXPECT_EQ(Build(true, c.type, c.address, c.value), c.pelcoD) << "type " << int(c.type) << " address " << c.address;
        EXPECT_EQ(Build(false, c.type, c.address, c.value), c.pelcoP) << "type " << int(c.type) << " address " << c.address;
    }
}

TEST(PelcoFrameTest, TypeAbove17KeepsTheCallersCommandBytes) {
    for (bool pelcoD : {true, false}) {
        TPelcoFrame frame;
        // A nonzero marker shows which bytes the builder wrote.
        std::memset(frame, 0x5A, sizeof frame);
        BuildCommandFrame(frame, pelcoD, 42, 2, 7);
        EXPECT_EQ(frame[PelcoField::Command1], 0x5A);
        EXPECT_EQ(frame[PelcoField::Command2], 0x5A);
        EXPECT_EQ(frame[PelcoField::Data1], 0x5A);
        EXPECT_EQ(frame[PelcoField::Data2], 0x5A);
        if (pelcoD) {
            // The checksum covers the kept bytes as well: 02 plus four times 5A is 16A, cut to 6A.
            EXPECT_EQ(Hex(frame, 8), "FF 02 5A 5A 5A 5A 6A 5A") << "byte 7 of Pelco-D stays untouched";
        } else {
            // The four equal bytes cancel out in the XOR, leaving A0^01^AF, which is 0E.
            EXPECT_EQ(Hex(frame, 8), "A0 01 5A 5A 5A 5A AF 0E");
        }
    }
}

TEST(PelcoFrameTest, PelcoDLeavesByte7Alone) {
    TPelcoFrame frame;
    // Both protocols share one buffer type, and a Pelco-D frame ends at byte 6.
    std::memset(frame, 0xEE, sizeof frame);
    BuildCommandFrame(frame, true, cmdStop, 1, 0);
    EXPECT_EQ(frame[7], 0xEE);
    BuildPanTiltFrame(frame, true, 1, 0, 0);
    EXPECT_EQ(frame[7], 0xEE);
}

TEST(PelcoFrameTest, PanTiltFrames) {
    // Negative pan is left and positive tilt is down, so the bits 04 and 10 combine to 14; each
    // axis keeps its own speed, FF and 14.
    EXPECT_EQ(BuildPanTilt(true, 2, -255, 20), "FF 02 00 14 FF 14 29");
    EXPECT_EQ(BuildPanTilt(false, 2, -255, 20), "A0 01 00 14 FF 14 AF F1");
    // 300 becomes 2C, which is 44; the tilt of -1 goes up with speed 1.
    EXPECT_EQ(BuildPanTilt(true, 1, 300, -1), "FF 01 00 0A 2C 01 38") << "speeds taken modulo 256";
    // The magnitude of the smallest int does not fit an int. Its low byte is 0, so the frame still
    // says left, with speed 0.
    EXPECT_EQ(BuildPanTilt(true, 1, -2147483647 - 1, 0), "FF 01 00 04 00 00 05");
}

TEST(PelcoFrameTest, PanTiltWithOneAxisEqualsTheSingleAxisCommand) {
    struct AxisCase {
        int pan, tilt;
        TPelcoCommand type;
        std::uint8_t speed;
    };
    // A single command carries one speed, so the diagonal cases need the same magnitude on both
    // axes to be comparable.
    const AxisCase cases[] = {{-30, 0, cmdLeft, 30}, {30, 0, cmdRight, 30}, {0, -30, cmdUp, 30},
                              {0, 30, cmdDown, 30},  {0, 0, cmdStop, 0},    {-255, 0, cmdLeft, 255},
                              {9, 9, cmdRightDown, 9}, {-9, -9, cmdLeftUp, 9}};
    for (bool pelcoD : {true, false})
        for (const AxisCase& c : cases)
            EXPECT_EQ(BuildPanTilt(pelcoD, 5, c.pan, c.tilt), Build(pelcoD, c.type, 5, c.speed))
                << c.pan << "," << c.tilt << (pelcoD ? " D" : " P");
}

TEST(PelcoFrameTest, CheckBytes) {
    // Bytes 1 to 5 add up to exactly FF. Including byte 0 would give 11, and including byte 6
    // would give AE, so a wrong range shows.
    TPelcoFrame frame = {0x12, 0x01, 0x02, 0x03, 0x04, 0xF5, 0xAF, 0x99};
    // Pelco-D leaves out byte 0; Pelco-P takes bytes 0..6, the end byte included.
    EXPECT_EQ(PelcoDChecksum(frame), 0xFF);
    EXPECT_EQ(PelcoPChecksum(frame), 0x12 ^ 0x01 ^ 0x02 ^ 0x03 ^ 0x04 ^ 0xF5 ^ 0xAF);
    frame[0] = 0x00;
    EXPECT_EQ(PelcoDChecksum(frame), 0xFF);
    // With bytes 0 and 6 both zero, only bytes 1 to 5 are left in the XOR; the 0x99 in byte 7
    // never counts.
    frame[6] = 0x00;
    EXPECT_EQ(PelcoPChecksum(frame), 0x01 ^ 0x02 ^ 0x03 ^ 0x04 ^ 0xF5);
}

} // namespace
