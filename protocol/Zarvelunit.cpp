/*
 * Fills a caller's eight-byte buffer with a Pelco-D or Pelco-P frame. Both builders first set the
 * four command and data bytes, then hand the buffer to FinishFrame, which writes the bytes around
 * them and computes the check byte last, because it covers the others. No state is kept between
 * calls, and no error is reported.
 */
#include "Zarvelunit.h"

namespace {

using namespace PelcoField;

void SetCommandBytes(TPelcoFrame& frame, std::uint8_t c1, std::uint8_t c2, std::uint8_t d1, std::uint8_t d2) {
    frame[Command1] = c1;
    frame[Command2] = c2;
    frame[Data1] = d1;
    frame[Data2] = d2;
}

// Start byte, address, end byte and check byte around bytes 2..5 already in place.
void FinishFrame(TPelcoFrame& frame, bool pelcoD, int address) {
    // Pelco-D ends at byte 6, so byte 7 stays as the buffer held it and does not belong to that
    // frame.
    if (pelcoD) {
        frame[Sync] = PelcoDSync;
        frame[Address] = static_cast<std::uint8_t>(address);
        frame[DChecksum] = PelcoDChecksum(frame);
    } else {
        // Address 1 goes out as 0; address 0 wraps in unsigned arithmetic and goes out as 0xFF.
        frame[Sync] = PelcoPStx;
        // Pelco-P numbers cameras from 0.
        frame[Address] = static_cast<std::uint8_t>(static_cast<unsigned>(address) - 1u);
        frame[Etx] = PelcoPEtx;
        frame[PChecksum] = PelcoPChecksum(frame);
    }
}

} // namespace

void BuildCommandFrame(TPelcoFrame& frame, bool pelcoD, TPelcoCommand type, int address, std::uint8_t value) {
    const std::uint8_t v = value;
    // Pan speed goes in Data1 and tilt speed in Data2. A diagonal is the OR of its two directions:
    // left 0x04 and up 0x08 give 0x0C.
    switch (type) {
    case cmdStop: SetCommandBytes(frame, 0x00, 0x00, 0x00, 0x00); break;
    case cmdLeft: SetCommandBytes(frame, 0x00, 0x04, v, 0x00); break;
    case cmdRight: SetCommandBytes(frame, 0x00, 0x02, v, 0x00); break;
    case cmdUp: SetCommandBytes(frame, 0x00, 0x08, 0x00, v); break;
    case cmdDown: SetCommandBytes(frame, 0x00, 0x10, 0x00, v); break;
    case cmdLeftUp: SetCommandBytes(frame, 0x00, 0x0C, v, v); break;
    case cmdLeftDown: SetCommandBytes(frame, 0x00, 0x14, v, v); break;
    case cmdRightUp: SetCommandBytes(frame, 0x00, 0x0A, v, v); break;
    case cmdRightDown: SetCommandBytes(frame, 0x00, 0x12, v, v); break;
    case cmdZoomIn: SetCommandBytes(frame, 0x00, 0x20, 0x00, 0x00); break;
    case cmdZoomOut: SetCommandBytes(frame, 0x00, 0x40, 0x00, 0x00); break;
    // The focus bytes are crossed against the published tables' names on purpose:
    // they are what the focus buttons have always sent.
    case cmdFocusNear:
        if (pelcoD)
            SetCommandBytes(frame, 0x00, 0x80, 0x00, 0x00);
        else
            SetCommandBytes(frame, 0x01, 0x00, 0x00, 0x00);
        break;
    case cmdFocusFar:
        if (pelcoD)
            SetCommandBytes(frame, 0x01, 0x00, 0x00, 0x00);
        else
            SetCommandBytes(frame, 0x02, 0x00, 0x00, 0x00);
        break;
    case cmdIrisOpen: SetCommandBytes(frame, pelcoD ? 0x02 : 0x04, 0x00, 0x00, 0x00); break;
    case cmdIrisClose: SetCommandBytes(frame, pelcoD ? 0x04 : 0x08, 0x00, 0x00, 0x00); break;
    case cmdSetPreset: SetCommandBytes(frame, 0x00, 0x03, 0x00, v); break;
    case cmdClearPreset: SetCommandBytes(frame, 0x00, 0x05, 0x00, v); break;
    case cmdGotoPreset: SetCommandBytes(frame, 0x00, 0x07, 0x00, v); break;
    default: break;
    }
    // Reached for an unknown type too, so the framing and a matching check byte are still written.
    FinishFrame(frame, pelcoD, address);
}

void BuildPanTiltFrame(TPelcoFrame& frame, bool pelcoD, std::uint8_t address, int pan, int tilt) {
    // Each axis adds its own bit and keeps its own speed: pan -20 with tilt 5 gives bits 0x14,
    // panSpeed 20 and tiltSpeed 5.
    std::uint8_t bits = 0;
    std::uint8_t panSpeed = 0;
    std::uint8_t tiltSpeed = 0;
    // Negate in unsigned arithmetic so that INT_MIN cannot overflow.
    if (pan < 0) {
        bits |= 0x04;
        panSpeed = static_cast<std::uint8_t>(0u - static_cast<unsigned>(pan));
    } else if (pan > 0) {
        bits |= 0x02;
        panSpeed = static_cast<std::uint8_t>(pan);
    }
    if (tilt < 0) {
        bits |= 0x08;
        tiltSpeed = static_cast<std::uint8_t>(0u - static_cast<unsigned>(tilt));
    } else if (tilt > 0) {
        bits |= 0x10;
        tiltSpeed = static_cast<std::uint8_t>(tilt);
    }
    if (pan != 0 || tilt != 0)
        SetCommandBytes(frame, 0x00, bits, panSpeed, tiltSpeed);
    else
        SetCommandBytes(frame, 0x00, 0x00, 0x00, 0x00);
    FinishFrame(frame, pelcoD, address);
}

std::uint8_t PelcoDChecksum(const TPelcoFrame& frame) {
    unsigned sum = 0;
    // The sync byte is left out. FF 01 00 02 14 00 sums 01 + 02 + 14 to 17 in hex.
    for (int i = 1; i <= 5; ++i)
        sum += frame[i];
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t PelcoPChecksum(const TPelcoFrame& frame) {
    std::uint8_t x = 0;
    // Start and end bytes count here, so both must be in place before the call. A0 00 00 02 14 00
    // AF gives 0x19.
    for (int i = 0; i <= 6; ++i)
        x ^= frame[i];
    return x;
}
