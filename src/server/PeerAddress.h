#pragma once

#include <string>

struct MHD_Connection;

namespace vorel {

// The address a connection comes from, as libmicrohttpd knows it.
class PeerAddress {
public:
    // The address as text; "?" when it is not known.
    static std::string Text(MHD_Connection* connection);
    // Whether a socket still is the connection's: the same peer address and port.
    static bool Same(int fd, MHD_Connection* connection);
    // The client's address as the proxy tells it: the last entry of all
    // X-Forwarded-For lines taken as one list, since a proxy appends the
    // address it saw to whatever the client sent (on the last line, or on a
    // line of its own). Empty when there is none.
    static std::string Forwarded(MHD_Connection* connection);
};

} // namespace vorel
