// The serial half of the camera link: one COM port, opened by number, with its line
// settings, time-outs and queue sizes handed to the system as the owner filled them.
// Every operation returns a flag or a count; none throws or writes a message.
#pragma once

#include "Classes.h"
#include "Comm.h"

class TCOMSocket {
public:
    TCOMSocket();
    ~TCOMSocket();
    TCOMSocket(const TCOMSocket&) = delete;
    TCOMSocket& operator=(const TCOMSocket&) = delete;

    bool IsOpen() const { return Handle != nullptr; }
    // "COM" and a number; refused while open. PortNumber takes the number even when it is 0.
    bool SetPortName(const AnsiString& name);
    bool Open();
    bool Close();
    bool GetState();
    bool SetState();
    bool SetTimeouts();
    bool SetupQueues();
    bool UpdateStatus();
    DWORD BytesAvailable();
    // At most size bytes of those already waiting; never waits.
    DWORD Read(void* buffer, DWORD size);
    // One write of the whole block, bounded by the write time-out.
    int Write(const void* data, int size);
    // Polls every pause ms until count bytes wait; false when the time-out passes first.
    bool WaitForBytes(DWORD count, DWORD timeout, DWORD pause, int* elapsed = nullptr);

    HANDLE Handle;
    int PortNumber;
    ::DCB DCB;
    COMMTIMEOUTS Timeouts;
    DWORD InQueueSize;
    DWORD OutQueueSize;
    COMSTAT Status;
};

AnsiString PortNumberText(int number);

// The machine's serial port names, in ascending order of number; target is emptied first.
void GetComPortNames(TStrings* target);
int CompareComPortNumbers(TStringList* list, int index1, int index2);
