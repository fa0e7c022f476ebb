/*
 * Keeps the connection's database name and clock and carries out Open. Open validates the name,
 * marks the connection as connected, and then runs the subclass's Attach, CreateDatabase when
 * needed, and OpenDatabase. A failure anywhere in these steps undoes the connected flag.
 */
#include "objectdb/VirtualConnectionClass.h"

#include "foundation/TextParsing.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

namespace vorel {

VirtualConnectionClass::VirtualConnectionClass() : clock_(&DateTime::Now) {}

void VirtualConnectionClass::SetDatabaseName(const std::string& name) {
    if (connected_)
        throw eObjectDB(dbmsg::ConnectionOpen());
    databaseName_ = name;
}

void VirtualConnectionClass::SetClock(Clock clock) {
    // An empty clock falls back to DateTime::Now, so Now() always has something to call.
    clock_ = clock ? std::move(clock) : Clock(&DateTime::Now);
}

void VirtualConnectionClass::Open() {
    // Blanks and line ends are trimmed off the name. A name made only of those throws, even on a
    // connection that is already open.
    const std::string name(Trim(databaseName_, kBlanksAndLineEnds));
    if (name.empty())
        throw eObjectDB(dbmsg::NoDatabaseName());
    if (connected_)
        return;
    databaseName_ = name;
    // The flag is set before Attach, so the hooks already see a connected connection.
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
