// What the main window shares with the threads of the embedded HTTP server.
#pragma once

#include "Commands.h"
#include "MyLists.h"
#include "SysUtils.h"

// Connection threads read the plain fields without a lock: the main thread writes them
// only while no connection thread exists. Commands has a lock of its own.
struct TClientData {
    TClientData() = default;
    // Wipes the password before the fields are released.
    ~TClientData();
    TClientData(const TClientData&) = delete;
    TClientData& operator=(const TClientData&) = delete;

    // Web commands for the main thread, oldest first; owns its items.
    TMyThreadList<TPelcoCommandItem> Commands;
    AnsiString ServerName;
    bool Authenticate = false;
    AnsiString User;
    AnsiString Password;
    // The control page served for the empty document name.
    AnsiString Page;
};
