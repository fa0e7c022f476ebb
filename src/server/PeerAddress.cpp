/*
 * Reads a connection's peer address from libmicrohttpd in three ways: as text, compared with a
 * socket's own peer, or taken from the X-Forwarded-For headers. JoinForwarded is the header
 * callback that Forwarded uses to gather every such line, in the order the library reports them,
 * into one comma-separated list.
 */
#include "server/PeerAddress.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string_view>
#include <strings.h>

namespace vorel {

namespace {

MHD_Result JoinForwarded(void* joined, MHD_ValueKind, const char* key, const char* value) {
    // Header names match without regard to case, so a line spelled in other case still joins the
    // list.
    if (key != nullptr && value != nullptr && ::strcasecmp(key, "X-Forwarded-For") == 0) {
        auto& text = *static_cast<std::string*>(joined);
        if (!text.empty())
            text += ',';
        text += value;
    }
    // Returning MHD_YES keeps the iteration going over the remaining headers.
    return MHD_YES;
}

} // namespace

std::string PeerAddress::Text(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return "?";
    // Zeroed, so a family other than IPv4 or IPv6 leaves the text empty and yields "?".
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text[0] ? text : "?";
}

bool PeerAddress::Same(int fd, MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return false;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    // A failed getpeername, such as on a socket no longer connected, counts as not the same.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return false;
    const sockaddr* known = info->client_addr;
    if (known->sa_family != peer.ss_family)
        return false;
    if (known->sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(known);
        const auto* b = reinterpret_cast<const sockaddr_in*>(&peer);
        // Address and port must both match, both in network order, so a later connection from the
        // same host does not pass.
        return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
    if (known->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(known);
        const auto* b = reinterpret_cast<const sockaddr_in6*>(&peer);
        return a->sin6_port == b->sin6_port &&
               std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
    }
    return false;
}

std::string PeerAddress::Forwarded(MHD_Connection* connection) {
    std::string joined;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &JoinForwarded, &joined);
    std::string_view last(joined);
    // Example: the lines "a, b" and "c" join to "a, b,c", whose last entry after the final comma
    // is "c".
    if (const size_t comma = last.rfind(','); comma != std::string_view::npos)
        last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
        last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t'))
        last.remove_suffix(1);
    // An entry longer than 64 characters is returned as empty, the same as no header at all.
    return last.size() <= 64 ? std::string(last) : std::string();
}

} // namespace vorel
