// Pelco-D and Pelco-P frames: command numbering, frame buffer, builders and check bytes.
#pragma once

#include <cstdint>

using TPelcoCommand = std::uint8_t;

enum : TPelcoCommand {
    cmdStop = 0,
    cmdLeft = 1,
    cmdRight = 2,
    cmdUp = 3,
    cmdDown = 4,
    cmdLeftUp = 5,
    cmdLeftDown = 6,
    cmdRightUp = 7,
    cmdRightDown = 8,
    cmdZoomIn = 9,
    cmdZoomOut = 10,
    cmdFocusNear = 11,
    cmdFocusFar = 12,
    cmdIrisOpen = 13,
    cmdIrisClose = 14,
    cmdSetPreset = 15,
    cmdClearPreset = 16,
    cmdGotoPreset = 17,
};

using TPelcoFrame = std::uint8_t[8];

// Byte positions; byte 6 is the check byte of Pelco-D and the end byte of Pelco-P,
// byte 7 the check byte of Pelco-P.
namespace PelcoField {
enum : int { Sync = 0, Address = 1, Command1 = 2, Command2 = 3, Data1 = 4, Data2 = 5, Etx = 6, PChecksum = 7 };
constexpr int DChecksum = 6;
} // namespace PelcoField

constexpr std::uint8_t PelcoDSync = 0xFF;
constexpr std::uint8_t PelcoPStx = 0xA0;
constexpr std::uint8_t PelcoPEtx = 0xAF;
constexpr int PelcoDFrameLength = 7;
constexpr int PelcoPFrameLength = 8;

// Writes the frame of one command. Only the low byte of address counts; a type above
// 17 leaves bytes 2..5 as the buffer held them.
void BuildCommandFrame(TPelcoFrame& frame, bool pelcoD, TPelcoCommand type, int address, std::uint8_t value);
// Pan: negative left, positive right; tilt: negative up, positive down; the magnitude is
// the speed (modulo 256). Both 0 give the stop frame.
void BuildPanTiltFrame(TPelcoFrame& frame, bool pelcoD, std::uint8_t address, int pan, int tilt);

// Sum of bytes 1..5 modulo 256.
std::uint8_t PelcoDChecksum(const TPelcoFrame& frame);
// Exclusive or of bytes 0..6.
std::uint8_t PelcoPChecksum(const TPelcoFrame& frame);
