// Every save either happens completely or not at all: a write that fails at
// any byte, and a process killed at any moment, leave a database that opens
// and holds the old or the new state.
#include "DbTestSupport.h"
#include "StorageDoubles.h"

#include "accounts/UserSaveClass.h"
#include "dictation/ListenItemClass.h"
#include "foundation/Exception.h"
#include "objectdb/DatabasePager.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FileRowClass.h"
#include "objectdb/ProgramDatabase.h"
#include "objectdb/SystemObjectClass.h"
#include "objectdb/eObjectDB.h"
#include "review/ReviewQueue.h"
#include "review/ReviewStore.h"
#include "support/PowerCutPlan.h"
#include "support/RecordingMessageHelpers.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorel;
using namespace vorel::test;

namespace {

const std::string kDb = "Vorel.xDB";

// A row read as its raw body, whatever its table.
class RawRow : public BaseObjectClass {
public:
    explicit RawRow(const Guid& id) : BaseObjectClass(id, {}) {}
    void LoadFromStream(StreamClass& s) override {
        const int32_t length = dynamic_cast<FileRowClass&>(s).Header.BodyLength;
        Body.assign(static_cast<size_t>(length), '\0');
        ASSERT_EQ(s.Read(Body.data(), length), length);
    }
    std::string Body;
};

// Every row of every table, as a reader of the file sees them.
using Content = std::map<std::string, std::vector<std::string>>;

std::unique_ptr<ObjectDBMSClass> Manager(FileStorage& storage, const std::string& name = kDb) {
    auto dbms = std::make_unique<ObjectDBMSClass>();
    auto& connection = dynamic_cast<FileConnectionClass&>(dbms->Connection());
    connection.SetStorage(storage);
    connection.SetClock([] { return kFixedNow; });
    connection.SetDatabaseName(name);
    return dbms;
}

std::vector<std::string> Rows(FileConnectionClass& connection, const Guid& table) {
    RawRow row(table);
    FileSetClass set(row);
    set.AttachAndOpen(connection, nullptr, true);
    std::vector<std::string> bodies;
    while (!set.Eof()) {
        bodies.push_back(row.Body);
        set.MoveNext(true, nullptr);
    }
    return bodies;
}

// Opens the file as the program does at start-up (which rolls back an
// interrupted save) and reads everything; damage fails the test.
Content ContentOf(FileStorage& storage, const std::string& name = kDb) {
    Content content;
    EXPECT_NO_THROW(DatabaseVerifier::VerifyFile(name, storage));
    EXPECT_FALSE(storage.Exists(DatabasePager::JournalName(name)));
    FileConnectionClass connection;
    connection.SetStorage(storage);
    connection.SetDatabaseName(name);
    connection.Open();
    std::vector<Guid> tables{SystemObjectClass::kTable.ClassID, FATObjectClass::kTable.ClassID};
    {
        FATObjectClass allocation;
        FileSetClass set(allocation);
        set.AttachAndOpen(connection, nullptr, true);
        for (; !set.Eof(); set.MoveNext(true, nullptr))
            tables.push_back(allocation.TableID);
    }
    for (const auto& table : tables)
        content[table.ToString()] = Rows(connection, table);
    return content;
}

void AppendTexts(ObjectDBMSClass& dbms, int table, const std::vector<std::string>& texts) {
    TextRow row(table);
    auto set = dbms.OpenTable(row);
    set->Open(false, nullptr);
    for (const auto& text : texts) {
        row.Text = text;
        row.Number = static_cast<int32_t>(text.size());
        set->Append(nullptr);
    }
}

void SaveUsers(ObjectDBMSClass& dbms, const std::vector<std::string>& names) {
    UserSaveClass users;
    for (const auto& name : names)
        users.AddUser(name, "", false);
    users.SaveUsers(dbms);
}

void SaveDictation(ObjectDBMSClass& dbms, const std::string& title) {
    ListenItemClass record;
    record.SetLessonTitle(title);
    record.SetDictationDate(kFixedNow);
    record.SetDictationTitle(title + " - 1");
    record.AddAnswer("Good morning.", "good morning");
    record.AddAnswer("How are you?", "how are you");
    record.SaveRecord(dbms);
}

// Queues count sentences of one lesson, or grades the first one the next day.
void SaveReview(ObjectDBMSClass& dbms, int count, bool grade) {
    ReviewStore store(dbms);
    ReviewQueue queue(&store, [grade] { return kFixedNow + (grade ? 1 : 0); });
    queue.Load();
    for (int i = 0; i < count; ++i)
        queue.MarkHard(
            {LessonRef::Kind::Catalog, "7", "Lesson 7"},
            {{0, i}, i * 10'000'000, (i + 1) * 10'000'000, "sentence " + std::to_string(i), ""});
    if (grade)
        queue.Grade(queue.Items().front().Id, ReviewGrade::Good);
}

struct SavePath {
    std::string name;
    std::function<void(ObjectDBMSClass&)> prepare;
    std::function<void(ObjectDBMSClass&)> save;
};

const std::string kLong(5000, 'x'); // longer than a page's growth granule

const std::vector<SavePath>& SavePaths() {
    static const std::vector<SavePath> paths{
        {"append",
         [](auto& db) {
             AppendTexts(db, 1, {"a", "b"});
         },
         [](auto& db) { AppendTexts(db, 1, {"c"}); }},
        {"modify",
         [](auto& db) {
             AppendTexts(db, 1, {"a", "b", "c"});
         },
         [](auto& db) {
             TextRow row;
             auto set = db.OpenTable(row);
             set->Open(false, nullptr);
             set->MoveTo(1, true, nullptr);
             row.Text = "a longer text for b";
             set->Modify(nullptr);
         }},
        {"delete",
         [](auto& db) {
             AppendTexts(db, 1, {"a", "b", "c"});
         },
         [](auto& db) {
             TextRow row;
             auto set = db.OpenTable(row);
             set->Open(false, nullptr);
             set->MoveTo(1, false, nullptr);
             set->Delete(false, nullptr);
         }},
        {"empty_table",
         [](auto& db) {
             AppendTexts(db, 1, {"a", "b", "c"});
         },
         [](auto& db) {
             TextRow row;
             auto set = db.OpenTable(row);
             set->Open(false, nullptr);
             set->EmptyTable();
         }},
        {"page_growth", [](auto& db) { AppendTexts(db, 1, {"a"}); },
         [](auto& db) { AppendTexts(db, 1, {kLong}); }},
        {"page_relocation",
         [](auto& db) {
             AppendTexts(db, 1, {"a", "b"});
             AppendTexts(db, 2, {"z"});
         },
         [](auto& db) { AppendTexts(db, 1, {kLong}); }},
        {"new_table", [](auto& db) { AppendTexts(db, 1, {"a"}); },
         [](auto& db) {
             TextRow row(2);
             db.OpenTable(row)->Open(false, nullptr); // allocates the page, lists the table
         }},
        {"save_users",
         [](auto& db) {
             SaveUsers(db, {"anna", "bo", "chen"});
         },
         [](auto& db) {
             SaveUsers(db, {"dai", "erin"});
         }},
        {"loop_count", [](auto& db) { ProgramDatabase(db).WriteLoopCount(3); },
         [](auto& db) { ProgramDatabase(db).WriteLoopCount(7); }},
        {"save_record", [](auto& db) { SaveDictation(db, "Lesson 1"); },
         [](auto& db) { SaveDictation(db, "Lesson 2"); }},
        {"review_queue", [](auto& db) { SaveReview(db, 3, false); },
         [](auto& db) { SaveReview(db, 0, true); }},
    };
    return paths;
}

class SaveSweep : public ::testing::TestWithParam<size_t> {};

} // namespace

// The fail-after-N sweep: the save is broken at every unit of output. With a
// lasting failure (a full disk) the next start finds the old state; with a
// passing one the same run has already put the old state back. The one
// exception is the last unit, the folder flush after the journal is gone:
// the save has taken effect, and a disk that stays broken cannot take it back.
TEST_P(SaveSweep, FailureAtAnyByteLeavesTheOldOrTheNewState) {
    const SavePath& path = SavePaths().at(GetParam());
    MemoryStorage base;
    path.prepare(*Manager(base));
    MemoryStorage before = base.Copy();
    const Content old = ContentOf(before);
    MemoryStorage healthy = base.Copy();
    FailingStorage counting(healthy, FailingStorage::kUnlimited, true);
    path.save(*Manager(counting));
    const int64_t total = counting.Used();
    const Content saved = ContentOf(healthy);
    ASSERT_NE(old, saved);

    for (const bool sticky : {true, false}) {
        for (int64_t budget = 0;; ++budget) {
            SCOPED_TRACE(path.name + (sticky ? " lasting" : " passing") + " failure after " +
                         std::to_string(budget));
            MemoryStorage files = base.Copy();
            FailingStorage failing(files, budget, sticky);
            bool returned = true;
            try {
                path.save(*Manager(failing));
            } catch (const Exception&) {
                returned = false;
            }
            if (!failing.Failed()) {
                EXPECT_TRUE(returned);
                EXPECT_EQ(ContentOf(files), saved);
                break;
            }
            if (!sticky && !returned) {
                EXPECT_FALSE(files.Exists(DatabasePager::JournalName(kDb)))
                    << "the old state was not restored in the same run";
            }
            const Content content = ContentOf(files);
            if (sticky && budget == total - 1 && !returned)
                EXPECT_TRUE(content == old || content == saved);
            else
                EXPECT_EQ(content, returned ? saved : old);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SaveSweep, ::testing::Range<size_t>(0, SavePaths().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return SavePaths().at(param.param).name;
                         });

namespace {

class PowerCutSweep : public ::testing::TestWithParam<size_t> {};

} // namespace

// The power-cut sweep: the save is cut at sampled moments (every one with
// VOREL_POWER_CUT=all), and each cut keeps, drops or tears what was not
// flushed, folder entries included. The restarted file holds the old or the
// new state; after a save that returned, the new one.
TEST_P(PowerCutSweep, CutAtAnyMomentLeavesTheOldOrTheNewState) {
    const SavePath& path = SavePaths().at(GetParam());
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    PowerCutStorage prepared;
    path.prepare(*Manager(prepared));
    const PowerCutStorage base = prepared.Copy();
    PowerCutStorage before = base.Copy();
    const Content old = ContentOf(before);
    PowerCutStorage healthy = base.Copy();
    path.save(*Manager(healthy));
    const int64_t total = healthy.Operations();
    PowerCutStorage afterSave = healthy.Copy();
    const Content saved = ContentOf(afterSave);
    ASSERT_NE(old, saved);

    PowerCutStorage::Tally tally;
    const auto points = plan.CutPoints(total, path.name);
    for (const int64_t point : points) {
        PowerCutStorage files = base.Copy();
        files.StopAfter(point);
        bool returned = true;
        try {
            path.save(*Manager(files));
        } catch (const Exception&) {
            returned = false;
        }
        EXPECT_EQ(returned, point >= total) << "cut after " << point << " of " << total;
        for (int tear = 0; tear < plan.TearsPerPoint(); ++tear) {
            SCOPED_TRACE(path.name + ": cut after " + std::to_string(point) + " of " +
                         std::to_string(total) + ", tear " + std::to_string(tear) +
                         ", VOREL_POWER_CUT_SEED=" + std::to_string(plan.Seed()));
            PowerCutStorage restarted =
                files.PowerCut(plan.CutSeed(path.name, point, tear), &tally);
            const Content content = ContentOf(restarted);
            if (returned)
                EXPECT_EQ(content, saved) << "a save that returned was lost";
            else
                EXPECT_TRUE(content == old || content == saved)
                    << "neither the old nor the new state";
            if (HasFailure())
                return;
        }
    }
    std::printf("%s\n", plan.Describe(path.name, points.size(), tally).c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, PowerCutSweep, ::testing::Range<size_t>(0, SavePaths().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return SavePaths().at(param.param).name;
                         });

// The start-up that finds a damaged file moves it aside and saves into a new
// one. Cut at any moment, the damaged bytes stay under one of the two names,
// and the program's name holds them or a sound database.
TEST(PowerCut, DamagedFileMovedAsideIsNeverLost) {
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    const std::string name = "home/" + std::string(ProgramDatabase::kFileName);
    const std::string damaged(700, 'Z');
    PowerCutStorage base;
    base.Open(name, true)->WriteAt(0, damaged.data(), static_cast<int32_t>(damaged.size()));
    base.Settle();
    std::string aside;
    const auto start = [&](PowerCutStorage& files) {
        RecordingMessageHelpers messages;
        auto dbms = Manager(files, name);
        ProgramDatabase program(*dbms);
        if (program.Open("home") != ProgramDatabase::OpenStatus::MovedAside)
            throw Exception("not moved aside");
        aside = program.MovedAsideTo();
        program.WriteLoopCount(3);
    };
    PowerCutStorage healthy = base.Copy();
    start(healthy);
    const int64_t total = healthy.Operations();
    ASSERT_EQ(healthy.Contents(aside), damaged);

    PowerCutStorage::Tally tally;
    const auto points = plan.CutPoints(total, "move_aside");
    for (const int64_t point : points) {
        PowerCutStorage files = base.Copy();
        files.StopAfter(point);
        bool returned = true;
        try {
            start(files);
        } catch (const Exception&) {
            returned = false;
        }
        for (int tear = 0; tear < plan.TearsPerPoint(); ++tear) {
            SCOPED_TRACE("cut after " + std::to_string(point) + " of " + std::to_string(total) +
                         ", tear " + std::to_string(tear) +
                         ", VOREL_POWER_CUT_SEED=" + std::to_string(plan.Seed()));
            PowerCutStorage restarted =
                files.PowerCut(plan.CutSeed("move_aside", point, tear), &tally);
            const auto atName = restarted.Contents(name);
            ASSERT_TRUE(atName == damaged || restarted.Contents(aside) == damaged)
                << "the damaged file is lost";
            if (atName && atName != damaged && !atName->empty()) {
                EXPECT_NO_THROW(DatabaseVerifier::VerifyFile(name, restarted));
            }
            if (returned) {
                EXPECT_EQ(restarted.Contents(aside), damaged);
                auto dbms = Manager(restarted, name);
                EXPECT_EQ(ProgramDatabase(*dbms).ReadLoopCount(), 3);
            }
        }
    }
    std::printf("%s\n", plan.Describe("move_aside", points.size(), tally).c_str());
}

// After a failed save the same record set goes on with the file's real state.
TEST(CrashSafety, SetReadsTheFileAgainAfterItsSaveWasDropped) {
    MemoryStorage files;
    auto dbms = Manager(files);
    AppendTexts(*dbms, 1, {"a", "b"});
    FailingStorage failing(files, 10, false);
    auto broken = Manager(failing);
    TextRow row;
    auto set = broken->OpenTable(row);
    set->Open(false, nullptr);
    row.Text = kLong;
    EXPECT_THROW(set->Append(nullptr), eObjectDB);
    EXPECT_EQ(set->RecordCount(), 2);
    row.Text = "c";
    set->Append(nullptr);
    set->MoveFirst(true, nullptr);
    std::vector<std::string> texts;
    for (; !set->Eof(); set->MoveNext(true, nullptr))
        texts.push_back(row.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
}

// A journal that was never completed means the database was not touched: it
// is deleted, and the database opens as it is.
TEST(CrashSafety, IncompleteJournalIsIgnored) {
    MemoryStorage files;
    AppendTexts(*Manager(files), 1, {"a"});
    const Content old = ContentOf(files);
    for (const std::vector<uint8_t>& journal :
         {std::vector<uint8_t>{},
          std::vector<uint8_t>{'V', 'o', 'r', 'e', 'l', 'J', 'n', 'l', 1}}) {
        auto file = files.Open(DatabasePager::JournalName(kDb), true);
        file->Truncate(0);
        if (!journal.empty())
            file->WriteAt(0, journal.data(), static_cast<int32_t>(journal.size()));
        file.reset();
        EXPECT_EQ(ContentOf(files), old);
    }
}

namespace {

// What the child process does: saves records one by one, now and then the
// users and the loop count too; reports each save that returned.
void SaveManyRecords(FileStorage& storage, const std::string& name,
                     const std::function<void(int)>& saved) {
    auto dbms = Manager(storage, name);
    for (int i = 0; i < 8; ++i) {
        AppendTexts(*dbms, 1, {"record " + std::to_string(i)});
        saved(i);
        if (i % 3 == 1) {
            SaveUsers(*dbms, {"user" + std::to_string(i), "other"});
            ProgramDatabase(*dbms).WriteLoopCount(i);
        }
    }
}

std::vector<std::string> TextsOf(const std::string& name) {
    FileConnectionClass connection;
    connection.SetDatabaseName(name);
    TextRow row;
    FileSetClass set(row);
    set.AttachAndOpen(connection, nullptr, true);
    std::vector<std::string> texts;
    for (; !set.Eof(); set.MoveNext(true, nullptr))
        texts.push_back(row.Text);
    return texts;
}

} // namespace

// The kill sweep: a child process saving records kills itself with SIGKILL
// at evenly spread points of its output (a write cut short included). Every
// reopened file is sound and holds every record whose save returned.
TEST(CrashSafety, KilledProcessLosesNoSavedRecord) {
    TempDir dir;
    FailingStorage counting(FileStorage::Files(), FailingStorage::kUnlimited, true);
    SaveManyRecords(counting, dir.File("measure.xDB"), [](int) {});
    const int64_t total = counting.Used();
    constexpr int kPoints = 40;
    for (int k = 0; k < kPoints; ++k) {
        const int64_t budget = total * k / kPoints + k % 5;
        const std::string name = dir.File("kill" + std::to_string(k) + ".xDB");
        SCOPED_TRACE("killed after " + std::to_string(budget) + " of " + std::to_string(total));
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            try {
                FailingStorage failing(FileStorage::Files(), budget, true);
                failing.OnFailure = [] { ::raise(SIGKILL); };
                SaveManyRecords(failing, name, [&](int i) {
                    if (::write(channel[1], &i, sizeof i) != sizeof i)
                        ::_exit(3);
                });
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        int last = -1;
        for (int i = 0; ::read(channel[0], &i, sizeof i) == sizeof i;)
            last = i;
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        if (!FileStorage::Files().Exists(name))
            continue; // killed before the file was created
        ASSERT_NO_THROW(DatabaseVerifier::VerifyFile(name));
        const auto texts = TextsOf(name);
        ASSERT_GE(static_cast<int>(texts.size()), last + 1);
        ASSERT_LE(static_cast<int>(texts.size()), last + 2); // one save may be done unreported
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i], "record " + std::to_string(i));
    }
}
