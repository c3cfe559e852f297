// The request reader over a real loopback connection fed with arbitrary bytes, the client
// side then closed: nothing crashes, leaks or waits, and the result agrees with the record.
#include "Unittipsocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct TListener {
    TListener() {
        if (!StartupWinsock())
            std::abort();
        TIPAddress address;
        StringToAddress(address, "127.0.0.1");
        if (!Socket.Open() || !Socket.Bind(address) || !Socket.Listen(10) || !Socket.GetLocalAddress(Bound))
            std::abort();
    }
    TIPSocket Socket;
    TIPAddress Bound;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TListener listener;
    TIPSocket client;
    if (!client.Open() || !client.Connect(listener.Bound, 10000))
        std::abort();
    // Loopback buffers take far more than the longest input, so this never blocks.
    if (client.Send(data, static_cast<int>(size), 10000) != static_cast<int>(size))
        std::abort();
    client.Shutdown(1);
    TIPAddress peer;
    std::unique_ptr<TIPSocket> server(listener.Socket.Accept(peer));
    if (!server)
        std::abort();

    THTTPRequest request;
    const bool result = ReadHttpRequest(server.get(), request, 10000);
    if (result && request.URL.Text.empty())
        std::abort();
    if (!request.HasCredentials && (!request.AuthUser.empty() || !request.AuthPassword.empty()))
        std::abort();
    if (!request.URL.Text.empty() && request.URL.Text.find(' ') != AnsiString::npos)
        std::abort();
    return 0;
}
