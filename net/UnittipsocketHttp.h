// Reading one HTTP request from an accepted connection: the URL splitter and the
// request reader of the embedded web server.
#pragma once

#include "Classes.h"
#include "SysUtils.h"

class TIPSocket;

// The part of text before the first delimiter. Missing delimiter: the empty text when
// emptyIfMissing, else the whole text. With remove, the part and its delimiter (or the
// whole text) are cut from text.
AnsiString Fetch(AnsiString& text, const AnsiString delimiter, bool emptyIfMissing, bool remove);

// A URL split into its parts. Nothing is percent-decoded.
class TURL {
public:
    TURL();
    ~TURL();
    TURL(const TURL&) = delete;
    TURL& operator=(const TURL&) = delete;

    // Sets every other field from Text, afresh on every call.
    void Parse();

    AnsiString Text;
    AnsiString Protocol;
    AnsiString User;
    AnsiString Password;
    AnsiString Host;
    int Port;
    AnsiString Path;
    AnsiString Document;
    // name=value lines of the query, owned.
    TStringList* Params;
    AnsiString Anchor;

private:
    void InitParams();
};

// What the web server keeps of one request.
class THTTPRequest {
public:
    THTTPRequest();
    // Wipes the password before it is released.
    ~THTTPRequest();
    THTTPRequest(const THTTPRequest&) = delete;
    THTTPRequest& operator=(const THTTPRequest&) = delete;

    TURL URL;
    bool HasCredentials;
    AnsiString AuthUser;
    // Lives only here, for the login check; never logged, shown or stored.
    AnsiString AuthPassword;
};

// Reads the request line by line until its empty line, all within timeoutMs (a line
// longer than MaxLineLength ends the reading like the deadline). True iff a GET target
// was read; false as well when the deadline passed after a line.
bool ReadHttpRequest(TIPSocket* socket, THTTPRequest& request, unsigned timeoutMs);
