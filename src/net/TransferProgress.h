#pragma once

#include <cstdint>

namespace vorel {

// What a transfer reports while it runs. The HTTP client calls these on the
// thread that runs the request, from inside the request.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    // code: an HttpPhase value (or any other code, shown as unknown).
    virtual void ShowStatus(uint32_t code) = 0;
    // total is the response's Content-Length, 0 when it has none.
    virtual void ShowDownloadProgress(int64_t received, int64_t total) = 0;
    virtual void ShowUploadProgress(int64_t sent, int64_t total) = 0;
    // Called every few tens of milliseconds while the transfer runs, also
    // when no byte moves, so that the window stays responsive; true when the
    // user asked to cancel the transfer.
    virtual bool CancelRequested() { return false; }
};

} // namespace vorel
