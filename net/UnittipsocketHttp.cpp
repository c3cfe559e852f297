#include "UnittipsocketHttp.h"

#include "Base64unit.h"
#include "Kernel.h"
#include "SecureMemory.h"
#include "Unittipsocket.h"

#include <climits>

namespace {

// ASCII letters only, so that the locale cannot change what a header name matches.
bool StartsWithNoCase(const AnsiString& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char a = text[i];
        char b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

// One line ending in CR LF. The socket's own line reading bounds each wait alone; here
// every wait ends at the request's deadline, so a client that trickles bytes cannot hold
// the connection past it. As there, the waiting bytes are looked at first and only the
// line is taken, so nothing behind it leaves the socket.
// The empty text for a time-out, a closed connection or an overlong line.
void ReadLineBefore(TIPSocket* socket, DWORD start, unsigned timeoutMs, AnsiString& line) {
    constexpr std::size_t limit = static_cast<std::size_t>(MaxLineLength);
    line.clear();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed > timeoutMs)
            break;
        const unsigned left = timeoutMs - elapsed;
        if (!socket->Wait(0, left > INT_MAX ? INT_MAX : static_cast<int>(left)))
            break;
        const std::size_t had = line.size();
        line.resize(limit);
        const int peeked = recv(socket->Socket, line.data() + had, static_cast<int>(limit - had),
                                socket->RecvFlags | MSG_PEEK);
        if (peeked <= 0) {
            socket->Close();
            break;
        }
        line.resize(had + static_cast<std::size_t>(peeked));
        // The terminator may begin on the last byte of the previous look.
        const std::size_t at = line.find("\r\n", had > 0 ? had - 1 : 0);
        const std::size_t end = at == AnsiString::npos ? line.size() : at + 2;
        std::size_t taken = had;
        while (taken < end) {
            const int got =
                recv(socket->Socket, line.data() + taken, static_cast<int>(end - taken), socket->RecvFlags);
            if (got <= 0) {
                socket->Close();
                break;
            }
            taken += static_cast<std::size_t>(got);
        }
        if (taken < end)
            break;
        if (at != AnsiString::npos) {
            line.resize(at);
            return;
        }
        if (line.size() >= limit)
            break;
    }
    SecureWipe(line);
}

// Wipes all the buffer has held, also what was looked at beyond the current line.
void WipeBuffer(AnsiString& line) {
    line.resize(line.capacity());
    SecureWipe(line);
}

void ReadCredentials(THTTPRequest& request, AnsiString& line) {
    AnsiString decoded = line.substr(21);
    if (Base64DecodeString(decoded)) {
        const auto colon = decoded.find(':');
        if (colon != AnsiString::npos) {
            request.HasCredentials = true;
            request.AuthUser.assign(decoded, 0, colon);
            SecureWipe(request.AuthPassword);
            request.AuthPassword.assign(decoded, colon + 1);
        }
    }
    SecureWipe(decoded);
}

} // namespace

AnsiString Fetch(AnsiString& text, const AnsiString delimiter, bool emptyIfMissing, bool remove) {
    const auto p = delimiter.empty() ? AnsiString::npos : text.find(delimiter);
    if (p != AnsiString::npos) {
        AnsiString result = text.substr(0, p);
        if (remove)
            text.erase(0, p + delimiter.size());
        return result;
    }
    if (emptyIfMissing)
        return AnsiString();
    AnsiString result = text;
    if (remove)
        text.clear();
    return result;
}

TURL::TURL() : Port(0), Params(nullptr) {
    InitParams();
}

TURL::~TURL() {
    delete Params;
}

void TURL::InitParams() {
    Params = new TStringList;
    Params->QuoteChar = '\0';
    Params->Delimiter = '&';
    Port = 0;
}

void TURL::Parse() {
    AnsiString rest = Text;
    Protocol = Fetch(rest, "://", true, true);
    AnsiString userInfo = Fetch(rest, "@", true, true);
    User = Fetch(userInfo, ":", false, true);
    Password = userInfo;
    AnsiString hostPort = Fetch(rest, "/", false, true);
    Host = Fetch(hostPort, ":", false, true);
    Port = StrToIntDef(hostPort, 0);

    const auto k = rest.rfind('/');
    if (k != AnsiString::npos) {
        Path = rest.substr(0, k);
        Document = rest.substr(k + 1);
    } else {
        Path.clear();
        Document = rest;
    }

    AnsiString copy = Document;
    Document = Fetch(copy, "#", false, true);
    Anchor = copy;

    Params->Clear();
    const auto q = Document.find('?');
    if (q != AnsiString::npos) {
        Params->SetDelimitedText(Document.substr(q + 1));
        int i = 0;
        while (i < Params->Count()) {
            if (!Params->Names(i).empty()) {
                ++i;
                continue;
            }
            const AnsiString line = Params->Get(i);
            if (line.empty()) {
                Params->Delete(i);
                continue;
            }
            Params->Put(i, line + "=");
            ++i;
        }
        Document.resize(q);
    }
}

THTTPRequest::THTTPRequest() : HasCredentials(false) {}

THTTPRequest::~THTTPRequest() {
    SecureWipe(AuthPassword);
    AuthUser.clear();
}

bool ReadHttpRequest(TIPSocket* socket, THTTPRequest& request, unsigned timeoutMs) {
    const DWORD start = GetTickCount();
    AnsiString line;
    // Room for the longest line up front, so that growing it leaves no copies of a
    // credentials line in freed memory.
    line.reserve(MaxLineLength);
    while (static_cast<DWORD>(GetTickCount() - start) <= timeoutMs) {
        ReadLineBefore(socket, start, timeoutMs, line);
        if (line.empty()) {
            WipeBuffer(line);
            return !request.URL.Text.empty();
        }
        if (StartsWithNoCase(line, "GET ")) {
            const auto blank = line.find(' ', 4);
            AnsiString target = line.substr(4, blank == AnsiString::npos ? AnsiString::npos : blank - 4);
            if (target.empty()) {
                WipeBuffer(line);
                return false;
            }
            request.URL.Text = target;
            request.URL.Parse();
        } else if (StartsWithNoCase(line, "Authorization: Basic ")) {
            ReadCredentials(request, line);
        }
        SecureWipe(line);
    }
    WipeBuffer(line);
    return false;
}
