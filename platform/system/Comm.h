// Serial ports in the shape of the Windows communications calls. A port is named "COMn";
// the per-user port map (SerialPortMap.h) says which device each number stands for.
#pragma once

#include "Kernel.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;

constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Line settings of a port.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};

// Time-outs in milliseconds. A read of n bytes gives up after constant + multiplier * n
// (no limit when both are 0), or when interval passes between two bytes (0: unused);
// interval MAXDWORD with both totals 0 returns at once with what is waiting. A write of
// n bytes gives up after its constant + multiplier * n (no limit when both are 0).
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};

// Opens the port "COMn" (or "\\.\COMn") for exclusive use in raw mode, with the driver's
// line settings otherwise untouched. Only GENERIC_READ/GENERIC_WRITE access, OPEN_EXISTING
// and synchronous I/O are served. INVALID_HANDLE_VALUE with the last error set on failure;
// a port held open elsewhere gives EBUSY. Close it with CloseHandle.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// The settings the driver holds now (the rate it actually runs at included).
BOOL GetCommState(HANDLE port, DCB* dcb);
// Rate (any positive rate; those without a standard constant where the driver allows),
// data bits 5..8, parity, stop bits, DTR and RTS lines, RTS/CTS and XON/XOFF flow control.
// DSR flow control, DTR handshaking and RTS toggling do not exist here: EINVAL.
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
// The driver sizes its own queues; the request is only checked.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
// Bytes waiting in either direction; errors (optional) gets the line-error flags, none here.
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);
// Synchronous I/O under the port's time-outs; a time-out is success with a short count.
// overlapped must be null.
BOOL ReadFile(HANDLE port, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE port, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped);
