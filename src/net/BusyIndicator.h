#pragma once

namespace vorel {

// What the user sees while a request holds the window (a busy cursor). The
// network code only says when; the window layer shows it.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() noexcept = 0;
};

// Shows the indicator (when there is one) for a scope.
class BusyIndication {
public:
    explicit BusyIndication(BusyIndicator* indicator) : indicator_(indicator) {
        if (indicator_ != nullptr)
            indicator_->BeginBusy();
    }
    ~BusyIndication() {
        if (indicator_ != nullptr)
            indicator_->EndBusy();
    }
    BusyIndication(const BusyIndication&) = delete;
    BusyIndication& operator=(const BusyIndication&) = delete;

private:
    BusyIndicator* indicator_;
};

} // namespace vorel
