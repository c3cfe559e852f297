// The embedded HTTP server's connection handler.
#pragma once

class TClientThread;

// Serves one request on the thread's socket: reads it, checks the Basic login when the
// thread's TClientData asks for one, queues at most one camera command and sends the page,
// the script answer, 401 or 404. A request that cannot be read gets no answer.
void HandleWebRequest(TClientThread* thread);
