#include "WebHarness.h"

#include "Unittipsocket.h"
#include "WebHandler.h"

TWebHarness::TWebHarness() = default;

TWebHarness::~TWebHarness() {
    Stop();
}

bool TWebHarness::Start(int pollTimeoutMs, int port, int backlog) {
    if (server_ != nullptr)
        return false;
    if (!winsock_)
        winsock_ = StartupWinsock();
    listener_ = new TIPSocket;
    TIPAddress address;
    StringToAddress(address, "127.0.0.1");
    address.Port = static_cast<std::uint16_t>(port);
    TIPAddress bound;
    if (!listener_->Open() || !listener_->Bind(address) || !listener_->Listen(backlog) ||
        !listener_->GetLocalAddress(bound)) {
        delete listener_;
        listener_ = nullptr;
        // winsock_ stays set, so another Start does not start it twice; Stop cleans it up.
        return false;
    }
    // With port 0 requested, only the bound address tells the real port.
    port_ = bound.Port;
    server_ = new TServerThread(listener_, HandleWebRequest, false, &Data);
    server_->PollTimeoutMs = pollTimeoutMs;
    if (!server_->Start()) {
        Stop();
        return false;
    }
    return true;
}

void TWebHarness::Stop() {
    // The main window's order: the thread object first (it waits for every connection),
    // then the listening socket.
    delete server_;
    server_ = nullptr;
    delete listener_;
    listener_ = nullptr;
    if (winsock_) {
        CleanupWinsock();
        winsock_ = false;
    }
}

std::string TWebHarness::Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<TPelcoCommandItem> TWebHarness::TakeCommands() {
    std::vector<TPelcoCommandItem> items;
    while (TPelcoCommandItem* item = Data.Commands.PopFirst()) {
        items.push_back(*item);
        delete item;
    }
    return items;
}
