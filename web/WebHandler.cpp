/*
 * Answers one HTTP request per connection with the control page, a one-line script or an error
 * document. HandleWebRequest checks the login before it looks at the document name or the command,
 * so a refused request queues nothing. QueueCommand turns the URL parameters into an item on the
 * shared Commands list, and Answer puts the headers before whichever body was chosen. Apart from
 * that list, the shared client data is only read here.
 */
#include "WebHandler.h"

#include "ClientData.h"
#include "SecureMemory.h"
#include "Unittipsocket.h"

namespace {

constexpr unsigned RequestTimeoutMs = 10000;
constexpr int SendTimeoutMs = 10000;

const char* const StatusOK = "HTTP/1.1 200 OK";
const char* const StatusUnauthorized = "HTTP/1.1 401 Authorization Required";
const char* const StatusNotFound = "HTTP/1.1 404 Not found";

// The server name is put in as it is: it is the window caption, never outside input.
AnsiString ErrorDocument(const AnsiString& serverName, const char* bodyLine) {
    AnsiString document;
    document += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\r\n";
    document += "<HTML>\r\n";
    document += "<HEAD>\r\n";
    document += "<TITLE>";
    document += serverName;
    document += "</TITLE><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-2\">\r\n";
    document += "</HEAD>\r\n";
    document += "<BODY>\r\n";
    document += bodyLine;
    document += "\r\n";
    document += "</BODY>\r\n";
    document += "</HTML>\r\n";
    return document;
}

// Header and body joined, so that the answer goes out in one send.
AnsiString Answer(const char* status, const AnsiString& serverName, const AnsiString& body) {
    AnsiString answer;
    // The 256 leaves room for the status line and fixed headers; it only saves reallocations and
    // sets no limit.
    answer.reserve(body.size() + 256 + serverName.size());
    answer += status;
    answer += "\r\nServer: ";
    answer += serverName;
    answer += "\r\nCache-Control: no-store, no-cache\r\n"
              "WWW-Authenticate: Basic realm=\"Orbiton Authenticate\"\r\n"
              "Content-Type: text/html\r\n";
    // Counts the bytes of the body alone: "var qxCmd = 5;" with its line end gives 16.
    answer += Format("Content-Length: %i\r\n", static_cast<int>(body.size()));
    answer += "Connection: close\r\n\r\n";
    answer += body;
    return answer;
}

// A parameter that is absent or not a number gives -1, which callers treat as not given.
int Param(const THTTPRequest& request, const char* name) {
    return StrToIntDef(request.URL.Params->Values(name), -1);
}

bool Authorised(const TClientData& data, const THTTPRequest& request) {
    if (!data.Authenticate)
        return true;
    // Both texts are compared every time, so the time taken tells nothing about which
    // of the two was wrong or where.
    const bool userOk = SecureEquals(request.AuthUser, data.User);
    const bool passwordOk = SecureEquals(request.AuthPassword, data.Password);
    // HasCredentials is tested as well, so a request without a login fails even when the
    // configured user and password are both empty.
    return request.HasCredentials && userOk && passwordOk;
}

void QueueCommand(TClientData& data, const THTTPRequest& request, int cmd) {
    const int id = Param(request, "id");
    const int preset = Param(request, "preset");
    TPelcoCommand command;
    int value;
    // A positive preset decides the command through "pm", and the value of cmd is then not used:
    // cmd=0, preset=5, pm=1 queues cmdSetPreset with value 5. Otherwise cmd itself is the command
    // and "speed" its value.
    if (preset <= 0) {
        command = static_cast<TPelcoCommand>(cmd & 0xFF);
        value = Param(request, "speed");
    } else {
        switch (Param(request, "pm")) {
        case 0:
            command = cmdGotoPreset;
            break;
        case 1:
            command = cmdSetPreset;
            break;
        case 2:
            command = cmdClearPreset;
            break;
        default:
            // An absent or unknown "pm" queues nothing, yet the request still gets its normal
            // answer.
            return;
        }
        value = preset;
    }
    // Only the low byte of each number is kept: 300 becomes 44.
    auto* item = new TPelcoCommandItem{command, static_cast<std::uint8_t>(id & 0xFF),
                                       static_cast<std::uint8_t>(value & 0xFF)};
    // The list owns the item from here on, so it must not be used or deleted after this call.
    data.Commands.Add(item);
}

} // namespace

void HandleWebRequest(TClientThread* thread) {
    TIPSocket* socket = thread->Socket;
    TClientData& data = *static_cast<TClientData*>(thread->Data);

    THTTPRequest request;
    if (!ReadHttpRequest(socket, request, RequestTimeoutMs))
        return;

    AnsiString answer;
    if (!Authorised(data, request)) {
        answer = Answer(StatusUnauthorized, data.ServerName,
                        ErrorDocument(data.ServerName, "<H1>401 Unauthorized.</H1>"));
    } else {
        const AnsiString& document = request.URL.Document;
        const bool page = document.empty();
        if (page || document == "control.js") {
            const int cmd = Param(request, "cmd");
            // Both documents accept a command. The answer follows the queueing and does not wait
            // for the command to be carried out; without cmd the script reports -1.
            if (cmd >= 0)
                QueueCommand(data, request, cmd);
            answer = Answer(StatusOK, data.ServerName, page ? data.Page : Format("var qxCmd = %i;\r\n", cmd));
        } else {
            answer = Answer(StatusNotFound, data.ServerName,
                            ErrorDocument(data.ServerName, "<H1>Dokument nie istnieje</H1>"));
        }
    }
    socket->Send(answer.data(), static_cast<int>(answer.size()), SendTimeoutMs);
    // Comes after the send, since the whole answer must be handed over before the connection is
    // shut down.
    socket->Shutdown(1);
}
