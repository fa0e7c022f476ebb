#include "objectdb/VirtualConnectionClass.h"

#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

namespace vorel {

namespace {

std::string Trimmed(const std::string& text) {
    constexpr const char* kBlanks = "\t\n\r ";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

} // namespace

VirtualConnectionClass::VirtualConnectionClass() : clock_(&DateTime::Now) {}

void VirtualConnectionClass::SetDatabaseName(const std::string& name) {
    if (connected_)
        throw eObjectDB(dbmsg::ConnectionOpen());
    databaseName_ = name;
}

void VirtualConnectionClass::SetClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(&DateTime::Now);
}

void VirtualConnectionClass::Open() {
    const std::string name = Trimmed(databaseName_);
    if (name.empty())
        throw eObjectDB(dbmsg::NoDatabaseName());
    if (connected_)
        return;
    databaseName_ = name;
    connected_ = true;
    try {
        Attach();
        if (!DatabaseHasContent())
            CreateDatabase();
        OpenDatabase();
    } catch (...) {
        connected_ = false;
        Detach();
        throw;
    }
}

} // namespace vorel
