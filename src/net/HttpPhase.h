#pragma once

#include <cstdint>

namespace vorel {

// Connection phases reported to the transfer window. The values are the
// WinHTTP callback status codes, so that the texts stay tied to them.
enum class HttpPhase : uint32_t {
    ResolvingName = 0x1,
    NameResolved = 0x2,
    ConnectingToServer = 0x4,
    ConnectedToServer = 0x8,
    SendingRequest = 0x10,
    RequestSent = 0x20,
    ReceivingResponse = 0x40,
    ResponseReceived = 0x80,
    ClosingConnection = 0x100,
    ConnectionClosed = 0x200,
    HandleCreated = 0x400,
    HandleClosing = 0x800,
    Redirect = 0x4000,
    IntermediateResponse = 0x8000,
    SecureFailure = 0x10000,
    HeadersAvailable = 0x20000,
    DataAvailable = 0x40000,
    ReadComplete = 0x80000,
    WriteComplete = 0x100000,
    RequestError = 0x200000,
    SendRequestComplete = 0x400000,
};

} // namespace vorel
