/*
 * Checks the conversions between text, host names and network-order addresses against tables of
 * expected values, with the socket library started by the shared fixture. Outputs are seeded with
 * marker values before a call, which tells a field that was written from one left alone. The later
 * tests depend on the machine: the address found for it has to accept a bind, and its listed
 * addresses have to parse back through the text conversion.
 */
#include "Loopback.h"

#include <gtest/gtest.h>

namespace {

class Addresses : public WinsockTest {};

struct TTextCase {
    const char* text;
    bool ok;
    std::uint32_t address; // network order
};

TEST_F(Addresses, StringToAddressReadsTheInetAddrForms) {
    const TTextCase cases[] = {
        {"127.0.0.1", true, 0x0100007Fu},
        {"192.168.1.10", true, 0x0A01A8C0u},
        {"0.0.0.0", true, 0},
        {"10.1", true, 0x0100000Au},             // a.b: b fills the last three bytes
        {"0x7f.1", true, 0x0100007Fu},           // hexadecimal part
        {"010.0.0.1", true, 0x01000008u},        // octal part
        {"255.255.255.255", false, 0xFFFFFFFFu}, // a real address, but the failure value
        {"1.2.3.256", false, 0xFFFFFFFFu},
        {"1.2.3.4.5", false, 0xFFFFFFFFu},
        {"host.example", false, 0xFFFFFFFFu},
        {"", false, 0xFFFFFFFFu},
        {"1..2", false, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The seed matches no expected address, so a call that leaves the field unwritten fails in
        // the failure cases too.
        TIPAddress out(0x12345678u);
        out.Port = 4321;
        EXPECT_EQ(StringToAddress(out, c.text), c.ok);
        EXPECT_EQ(out.Address, c.address);
        EXPECT_EQ(out.Port, 4321) << "the port is left alone";
    }
}

struct TEndpointCase {
    std::uint32_t address;
    std::uint16_t port;
    const char* text;
};

TEST_F(Addresses, EndpointsAsText) {
    // The lowest byte is printed first: 0x01020304 gives 4.3.2.1. Ports 32768 and 65535 would come
    // out negative if handled as signed 16-bit values.
    const TEndpointCase cases[] = {
        {0, 0, "0.0.0.0:0"},
        {0x0100007Fu, 8000, "127.0.0.1:8000"},
        {0x0A01A8C0u, 80, "192.168.1.10:80"},
        {0xFFFFFFFFu, 65535, "255.255.255.255:65535"},
        {0x01020304u, 32768, "4.3.2.1:32768"},
    };
    for (const auto& c : cases) {
        TIPAddress endpoint(c.address);
        endpoint.Port = c.port;
        EXPECT_EQ(AddressAndPortToString(endpoint), c.text);
        const std::string text = c.text;
        EXPECT_EQ(AddressToString(endpoint), text.substr(0, text.find(':')));
    }
}

TEST_F(Addresses, ResolveHost) {
    struct TCase {
        const char* host;
        bool ok;
    };
    const TCase cases[] = {{"127.0.0.1", true}, {"localhost", true}, {"no-such-host.invalid", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        TIPAddress out(0x12345678u);
        out.Port = 99;
        EXPECT_EQ(ResolveHost(out, c.host), c.ok);
        EXPECT_EQ(out.Port, 99);
        if (c.ok)
            EXPECT_EQ(out.Address & 0xFFu, 127u) << "a loopback address";
        else
            EXPECT_EQ(out.Address, 0u);
    }
    TIPAddress out(0);
    // Fails once more so that the error is read straight after the lookup, with no other calls in
    // between to replace it.
    ASSERT_FALSE(ResolveHost(out, "no-such-host.invalid"));
    AnsiString text;
    EXPECT_TRUE(GetSystemMessage(GetLastError(), text)) << "the lookup error has a text";
}

TEST_F(Addresses, EmptyHostIsThisComputer) {
    TIPAddress out(0);
    out.Port = 99;
    ASSERT_TRUE(ResolveHost(out, ""));
    EXPECT_NE(out.Address, 0u);
    EXPECT_EQ(out.Port, 99);
    // Only an address of this machine can be bound to.
    TIPSocket probe;
    ASSERT_TRUE(probe.Open());
    // Takes just the address from out, since binding to its port 99 could fail for reasons
    // unrelated to the address.
    EXPECT_TRUE(probe.Bind(TIPAddress(out.Address))) << AddressToString(out) << " is not this computer's";
}

TEST_F(Addresses, LocalAddressesReplaceTheListWithDottedAddresses) {
    TStringList list;
    // An entry from before the call shows whether the list is replaced or merely added to.
    list.Add("stale");
    const int count = GetLocalAddresses(&list);
    EXPECT_EQ(count, list.Count());
    EXPECT_EQ(list.IndexOf("stale"), -1);
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(list[i]);
        TIPAddress address(0);
        EXPECT_TRUE(StringToAddress(address, list[i]));
        EXPECT_NE(address.Address & 0xFFu, 127u) << "loopback is not among them";
    }
    EXPECT_EQ(GetLocalAddresses(nullptr), 0);
}

} // namespace
