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

// The lines of one request, each ended by CR LF. The socket's own line reading bounds
// each wait alone; here every wait ends at the request's deadline, so a client that
// trickles bytes cannot hold the connection past it. The waiting bytes are looked at
// in blocks and taken from the socket only up to the end of the lines handed out, so
// nothing behind the request leaves the socket, and a request that came in one piece
// costs one wait and two reads.
class TRequestLines {
public:
    TRequestLines(TIPSocket* socket, DWORD start, unsigned timeoutMs)
        : socket_(socket), start_(start), timeoutMs_(timeoutMs) {
        // Room for the longest line up front, so that growing the buffer leaves no
        // copies of a credentials line in freed memory.
        buffer_.reserve(MaxLineLength);
    }
    ~TRequestLines() {
        buffer_.resize(buffer_.capacity());
        SecureWipe(buffer_);
    }
    TRequestLines(const TRequestLines&) = delete;
    TRequestLines& operator=(const TRequestLines&) = delete;

    // The next line without its terminator; false after the deadline, on a closed or
    // failed connection and for a line longer than MaxLineLength.
    bool Next(AnsiString& line) {
        constexpr std::size_t limit = static_cast<std::size_t>(MaxLineLength);
        for (;;) {
            const std::size_t at = buffer_.find("\r\n", done_);
            if (at != AnsiString::npos) {
                line.assign(buffer_, done_, at - done_);
                done_ = at + 2;
                return true;
            }
            if (buffer_.size() - done_ >= limit)
                return false;
            // Everything looked at is taken first, so that the wait below is for new bytes.
            if (!Take(buffer_.size()))
                return false;
            buffer_.erase(0, done_);
            taken_ = buffer_.size();
            done_ = 0;

            const DWORD elapsed = GetTickCount() - start_;
            if (elapsed > timeoutMs_)
                return false;
            const unsigned left = timeoutMs_ - elapsed;
            if (!socket_->Wait(0, left > INT_MAX ? INT_MAX : static_cast<int>(left)))
                return false;
            const std::size_t had = buffer_.size();
            buffer_.resize(limit);
            const int peeked = recv(socket_->Socket, buffer_.data() + had, static_cast<int>(limit - had),
                                    socket_->RecvFlags | MSG_PEEK);
            if (peeked <= 0) {
                buffer_.resize(had);
                socket_->Close();
                return false;
            }
            buffer_.resize(had + static_cast<std::size_t>(peeked));
        }
    }

    // Takes the lines handed out from the socket; what follows them stays there.
    void Finish() { Take(done_); }

private:
    // Reads the first count bytes of the buffer, which were looked at, from the socket.
    bool Take(std::size_t count) {
        while (taken_ < count) {
            const int got = recv(socket_->Socket, buffer_.data() + taken_, static_cast<int>(count - taken_),
                                 socket_->RecvFlags);
            if (got <= 0) {
                socket_->Close();
                return false;
            }
            taken_ += static_cast<std::size_t>(got);
        }
        return true;
    }

    TIPSocket* socket_;
    DWORD start_;
    unsigned timeoutMs_;
    AnsiString buffer_;     // bytes looked at; those before done_ are handed out
    std::size_t done_ = 0;  // end of the last line handed out
    std::size_t taken_ = 0; // bytes at the front already read from the socket
};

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
    TRequestLines lines(socket, start, timeoutMs);
    AnsiString line;
    line.reserve(MaxLineLength);
    bool result = false;
    while (static_cast<DWORD>(GetTickCount() - start) <= timeoutMs) {
        // A failed read ends the reading like the empty line.
        if (!lines.Next(line))
            line.clear();
        if (line.empty()) {
            result = !request.URL.Text.empty();
            break;
        }
        if (StartsWithNoCase(line, "GET ")) {
            const auto blank = line.find(' ', 4);
            AnsiString target = line.substr(4, blank == AnsiString::npos ? AnsiString::npos : blank - 4);
            if (target.empty())
                break;
            request.URL.Text = target;
            request.URL.Parse();
        } else if (StartsWithNoCase(line, "Authorization: Basic ")) {
            ReadCredentials(request, line);
        }
        SecureWipe(line);
    }
    lines.Finish();
    line.resize(line.capacity());
    SecureWipe(line);
    return result;
}
