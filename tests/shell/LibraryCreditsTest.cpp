/*
 * Checks that the credits listed for the client and server programs match the libraries their
 * executables link. NeededCredits runs readelf on a built program and maps each needed shared
 * object to a credit by name prefix. It ignores the compiler's run-time libraries and keeps
 * unknown names as they are. The test compares that set with LibraryCredits, where the server's
 * list holds only what the client lacks. A second test checks that the thanks window lists each
 * client library with its licence.
 */
#include "shell/LibraryCredits.h"
#include "shell/qt/ThanksForm.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace vorel;

namespace {

// Third-party libraries by the start of their shared object's name; the C
// and C++ run-time libraries come with the compiler.
const std::map<std::string, std::string> kCreditBySoname{{"libQt6", "Qt 6"},
                                                         {"libqt6keychain", "QtKeychain"},
                                                         {"libmpg123", "libmpg123"},
                                                         {"libSDL2", "SDL2"},
                                                         {"libcurl", "libcurl"},
                                                         {"libz.", "zlib"},
                                                         {"libicu", "ICU"},
                                                         {"libSoundTouch", "SoundTouch"},
                                                         {"libsodium", "libsodium"},
                                                         {"libFLAC", "libFLAC"},
                                                         {"libsqlite3", "SQLite"},
                                                         {"libmicrohttpd", "libmicrohttpd"},
                                                         {"libpq", "libpq"}};
// Matched as prefixes, so names with a version suffix after .so count too.
const std::set<std::string> kRunTime{"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so"};

// The credits a program needs, from the libraries its file names directly;
// an unknown library is returned as itself, so that it shows up in the failure.
std::set<std::string> NeededCredits(const std::string& program) {
    std::set<std::string> credits;
    // The path is quoted for the shell; readelf -d prints the dynamic section, where each needed
    // library appears as "Shared library: [name]".
    FILE* pipe = ::popen(("readelf -d '" + program + "'").c_str(), "r");
    // Without a pipe the set is empty, which the test reports as readelf finding nothing.
    if (!pipe)
        return credits;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        const auto open = text.find("Shared library: [");
        if (open == std::string::npos)
            continue;
        // 17 is the length of the marker text, so the substring is what lies between its "[" and
        // the next "]".
        const std::string soname = text.substr(open + 17, text.find(']', open) - open - 17);
        bool known = false;
        for (const auto& runTime : kRunTime)
            known = known || soname.rfind(runTime, 0) == 0;
        // A name may match more than one prefix; every match is credited.
        for (const auto& [prefix, credit] : kCreditBySoname) {
            if (soname.rfind(prefix, 0) == 0) {
                credits.insert(credit);
                known = true;
            }
        }
        // An unmatched name goes in as itself so the set comparison shows it.
        if (!known)
            credits.insert(soname);
    }
    ::pclose(pipe);
    return credits;
}

std::set<std::string> Names(std::span<const LibraryCredit> credits) {
    std::set<std::string> names;
    for (const LibraryCredit& credit : credits)
        names.insert(std::string(credit.name));
    return names;
}

} // namespace

TEST(LibraryCredits, NameExactlyTheLibrariesTheProgramsLink) {
    const std::set<std::string> client = NeededCredits(VOREL_VORELX);
    // Without Qt the program's libraries were not read, and the comparisons below would mean
    // nothing.
    ASSERT_TRUE(client.count("Qt 6")) << "readelf found nothing in " << VOREL_VORELX;
    EXPECT_EQ(Names(LibraryCredits::Client()), client);

    std::set<std::string> serverOnly;
    // Libraries the client also links are credited with the client, so the server-only set leaves
    // them out.
    for (const std::string& credit : NeededCredits(VOREL_SERVER_PROGRAM))
        if (!client.count(credit))
            serverOnly.insert(credit);
    EXPECT_EQ(Names(LibraryCredits::ServerOnly()), serverOnly);
}

TEST(ThanksForm, ListsEveryLibraryWithItsLicence) {
    ThanksForm thanks(nullptr);
    const QString list = thanks.LibraryList()->text();
    for (const LibraryCredit& credit : LibraryCredits::Client()) {
        // Each expected line is the name followed by the licence in full-width parentheses.
        const QString line =
            QString::fromUtf8(credit.name.data(), qsizetype(credit.name.size())) +
            QStringLiteral("（") +
            QString::fromUtf8(credit.licence.data(), qsizetype(credit.licence.size())) +
            QStringLiteral("）");
        EXPECT_TRUE(list.contains(line)) << line.toStdString();
    }
    // This library belongs to the server-only set, not the client's thanks list.
    EXPECT_FALSE(list.contains(QStringLiteral("libmicrohttpd")));
}
