// A small X11 session manager (XSMP, over libSM and libICE) for the
// end-to-end tests: the program connects to it as to a desktop's session
// manager, and the test asks it, line by line on its standard input, to end
// the session. It answers every client as a desktop does: an interaction
// asked for is granted at once; once the client has saved, the session ends
// (Die) unless the client cancelled it (ShutdownCancelled).
//
// Commands on stdin:  logout        end the session, the user may be asked
//                     logout-quiet  end it, no client may ask anything
//                     exit
// Lines on stdout: the network ids to put in SESSION_MANAGER first, then
// what happens: "registered", "interact-request", "interact-done cancel=N",
// "save-done success=N", "shutdown-cancelled", "die", "closed".

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TClient {
    SmsConn conn;
    bool endingSession = false;
    bool cancelled = false;
};

std::vector<IceConn> g_connections;
std::vector<TClient> g_clients;
unsigned g_clientNumber = 0;

void Say(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

TClient *Find(SmsConn conn)
{
    for (TClient &client : g_clients) {
        if (client.conn == conn)
            return &client;
    }
    return nullptr;
}

void Forget(SmsConn conn)
{
    g_clients.erase(std::remove_if(g_clients.begin(), g_clients.end(),
                                   [conn](const TClient &client) { return client.conn == conn; }),
                    g_clients.end());
}

Status RegisterClient(SmsConn conn, SmPointer, char *previousId)
{
    std::free(previousId);
    char *id = SmsGenerateClientID(conn);
    std::string fallback;
    if (!id) {
        // No address to make the id from (a local socket only): any unique
        // text will do for the one session of a test.
        fallback = "1pavixtest" + std::to_string(getpid()) + "-" + std::to_string(++g_clientNumber);
    }
    SmsRegisterClientReply(conn, id ? id : fallback.data());
    std::free(id);
    Say("registered");
    return 1;
}

void InteractRequest(SmsConn conn, SmPointer, int)
{
    Say("interact-request");
    SmsInteract(conn);
}

void InteractDone(SmsConn conn, SmPointer, Bool cancelShutdown)
{
    std::printf("interact-done cancel=%d\n", cancelShutdown ? 1 : 0);
    std::fflush(stdout);
    if (TClient *client = Find(conn))
        client->cancelled = client->cancelled || cancelShutdown;
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) { }

void SaveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void SaveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    std::printf("save-done success=%d\n", success ? 1 : 0);
    std::fflush(stdout);
    TClient *client = Find(conn);
    if (!client || !client->endingSession)
        return;
    client->endingSession = false;
    if (client->cancelled) {
        SmsShutdownCancelled(conn);
        Say("shutdown-cancelled");
    } else {
        SmsDie(conn);
        Say("die");
    }
}

void CloseConnection(SmsConn conn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    Forget(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    Say("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status NewClient(SmsConn conn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
        SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
        SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
        SmsGetPropertiesProcMask;
    g_clients.push_back({conn});
    return 1;
}

// The test's clients run as the same user on the same machine; no
// authentication is set up for them.
Bool AnyHost(char *) { return True; }

void Watch(IceConn ice, IcePointer, Bool opening, IcePointer *)
{
    if (opening)
        g_connections.push_back(ice);
    else
        g_connections.erase(std::remove(g_connections.begin(), g_connections.end(), ice),
                            g_connections.end());
}

// A client that goes away must not end the manager, as libICE's own
// handler would.
void IgnoreIoError(IceConn) { }
void ReportError(IceConn, Bool, int, unsigned long, int errorClass, int severity, IcePointer)
{
    std::fprintf(stderr, "ICE error class %d severity %d\n", errorClass, severity);
}

void EndSession(int interactStyle)
{
    for (TClient &client : g_clients) {
        client.endingSession = true;
        client.cancelled = false;
        SmsSaveYourself(client.conn, SmSaveBoth, True, interactStyle, False);
    }
    Say(interactStyle == SmInteractStyleAny ? "logout-sent" : "logout-quiet-sent");
}

} // namespace

int main()
{
    char error[256] = "";
    IceSetIOErrorHandler(IgnoreIoError);
    IceSetErrorHandler(ReportError);
    if (!SmsInitialize("pavix-test", "1", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    IceAddConnectionWatch(Watch, nullptr);
    char *ids = IceComposeNetworkIdList(count, listeners);
    Say(ids);
    std::free(ids);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        const std::vector<IceConn> connections = g_connections;
        for (IceConn ice : connections)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;

        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return 0;
            input.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line == "logout")
                    EndSession(SmInteractStyleAny);
                else if (line == "logout-quiet")
                    EndSession(SmInteractStyleNone);
                else if (line == "exit")
                    return 0;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (fds[1 + static_cast<std::size_t>(i)].revents & POLLIN) {
                IceAcceptStatus status;
                IceAcceptConnection(listeners[i], &status);
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (!(fds[1 + static_cast<std::size_t>(count) + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            IceConn ice = connections[i];
            if (std::find(g_connections.begin(), g_connections.end(), ice) == g_connections.end())
                continue;
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                // The client went away without closing (killed): its end.
                for (const TClient &client : std::vector<TClient>(g_clients)) {
                    if (SmsGetIceConnection(client.conn) == ice) {
                        SmsCleanUp(client.conn);
                        Forget(client.conn);
                        Say("closed");
                    }
                }
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
            }
        }
    }
}
