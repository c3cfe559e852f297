/*
 * Sets up loopback connections in one thread, each step running only if those before it succeeded.
 */
#include "Loopback.h"

bool ListenOnLoopback(TIPSocket& listener, TIPAddress& address, int backlog) {
    TIPAddress bindTo(LoopbackAddress);
    return listener.Open() && listener.Bind(bindTo) && listener.Listen(backlog) &&
           listener.GetLocalAddress(address);
}

bool MakePair(TSocketPair& pair) {
    if (!ListenOnLoopback(pair.listener, pair.address) || !pair.client.Open() ||
        !pair.client.Connect(pair.address, 5000))
        return false;
    // The system completes the connect from the listen queue, so Connect can return before Accept
    // is called here.
    if (!pair.listener.WaitForRead(10000))
        return false;
    TIPAddress peer(0);
    pair.server.reset(pair.listener.Accept(peer));
    return pair.server != nullptr;
}

bool SendText(TIPSocket& socket, const std::string& text) {
    return socket.Send(text.data(), static_cast<int>(text.size()), 5000) == static_cast<int>(text.size());
}
