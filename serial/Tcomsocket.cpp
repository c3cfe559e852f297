#include "Tcomsocket.h"

#include "Registry.h"

#include <memory>

// The other fields are zeroed only so that nothing undefined is ever read; they mean
// nothing until GetState, the owner or UpdateStatus fills them.
TCOMSocket::TCOMSocket()
    : Handle(nullptr), PortNumber(0), DCB{}, Timeouts{}, InQueueSize(0), OutQueueSize(0), Status{} {}

TCOMSocket::~TCOMSocket() {
    Close();
}

AnsiString PortNumberText(int number) {
    return IntToStr(number);
}

bool TCOMSocket::SetPortName(const AnsiString& name) {
    if (IsOpen() || name.compare(0, 3, "COM") != 0)
        return false;
    PortNumber = StrToIntDef(name.substr(3), 0);
    return PortNumber != 0;
}

bool TCOMSocket::Open() {
    Close();
    const AnsiString device = "COM" + PortNumberText(PortNumber);
    HANDLE handle =
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Handle = nullptr;
        return false;
    }
    Handle = handle;
    return true;
}

bool TCOMSocket::Close() {
    if (!IsOpen())
        return true;
    if (!CloseHandle(Handle))
        return false;
    Handle = nullptr;
    return true;
}

bool TCOMSocket::GetState() {
    return IsOpen() && GetCommState(Handle, &DCB);
}

bool TCOMSocket::SetState() {
    return IsOpen() && SetCommState(Handle, &DCB);
}

bool TCOMSocket::SetTimeouts() {
    return IsOpen() && SetCommTimeouts(Handle, &Timeouts);
}

bool TCOMSocket::SetupQueues() {
    return IsOpen() && SetupComm(Handle, InQueueSize, OutQueueSize);
}

bool TCOMSocket::UpdateStatus() {
    DWORD errors = 0; // line errors are cleared by the call and not kept
    return IsOpen() && ClearCommError(Handle, &errors, &Status);
}

DWORD TCOMSocket::BytesAvailable() {
    if (!IsOpen() || !UpdateStatus())
        return 0;
    return Status.cbInQue;
}

DWORD TCOMSocket::Read(void* buffer, DWORD size) {
    if (!IsOpen() || !buffer || size == 0)
        return 0;
    const DWORD waiting = BytesAvailable();
    if (waiting == 0)
        return 0;
    DWORD done = 0;
    if (!ReadFile(Handle, buffer, waiting < size ? waiting : size, &done, nullptr))
        return 0;
    return done;
}

int TCOMSocket::Write(const void* data, int size) {
    // A negative size is no block at all.
    if (!IsOpen() || !data || size <= 0)
        return 0;
    DWORD done = 0;
    if (!WriteFile(Handle, data, static_cast<DWORD>(size), &done, nullptr))
        return 0;
    return static_cast<int>(done);
}

bool TCOMSocket::WaitForBytes(DWORD count, DWORD timeout, DWORD pause, int* elapsed) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Elapsed, never an end tick: the wait holds across the wrap of the counter.
        const DWORD passed = GetTickCount() - start;
        if (passed >= timeout)
            return false;
        if (BytesAvailable() >= count) {
            if (elapsed)
                *elapsed = static_cast<int>(passed);
            return true;
        }
        Sleep(pause);
    }
}

int CompareComPortNumbers(TStringList* list, int index1, int index2) {
    auto number = [list](int index) {
        const AnsiString text = list->Strings(index);
        return StrToIntDef(text.size() > 3 ? text.substr(3, 16) : AnsiString(), 0);
    };
    const int a = number(index1);
    const int b = number(index2);
    // Compared rather than subtracted: the difference of two ints can overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

void GetComPortNames(TStrings* target) {
    if (!target)
        return;
    target->Clear();
    std::unique_ptr<TRegistry> registry;
    std::unique_ptr<TStringList> valueNames;
    std::unique_ptr<TStringList> portNames;
    try {
        registry = std::make_unique<TRegistry>();
        registry->RootKey = HKEY_LOCAL_MACHINE;
        valueNames = std::make_unique<TStringList>();
        portNames = std::make_unique<TStringList>();
        if (registry->OpenKeyReadOnly("\\Hardware\\DeviceMap\\SerialComm")) {
            registry->GetValueNames(valueNames.get());
            for (int i = 0; i < valueNames->Count(); ++i)
                portNames->Add(registry->ReadString(valueNames->Strings(i)));
            registry->CloseKey();
        }
    } catch (...) {
        // No ports to offer is no error: whatever was read so far is shown.
    }
    if (!portNames)
        return;
    try {
        portNames->CustomSort(CompareComPortNumbers);
        target->AddStrings(portNames.get());
    } catch (...) {
    }
}
