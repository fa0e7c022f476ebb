#pragma once

#include <memory>
#include <string>

namespace vorel {

class BusyCursor;
class HTTPFormFactory;
class LessonDocument;
class NetClass;
class ObjectDBMSClass;
class PracticeStage;
class TDXAudioOut;
class TWMIn;
class ZLibClass;

// The program-wide objects: exactly one of each lives from before the main
// window to after it. Created in the order database manager, decoder input,
// sound output (with its device), server client, compressor, lesson;
// destroyed in the order lesson, compressor, server client, input, output,
// database manager. A failure while creating them (no sound device) raises
// before any window exists.
class ProgramObjects {
public:
    // An empty serverRoot means the program's own server.
    explicit ProgramObjects(const std::string& serverRoot = {});
    ~ProgramObjects();
    ProgramObjects(const ProgramObjects&) = delete;
    ProgramObjects& operator=(const ProgramObjects&) = delete;

    ObjectDBMSClass& DBManager() const { return *dbManager_; }
    TWMIn& AudioIn() const { return *audioIn_; }
    TDXAudioOut& AudioOut() const { return *audioOut_; }
    NetClass& NetClient() const { return *netClient_; }
    ZLibClass& Compressor() const { return *compressor_; }
    // The input's tempo and pause stage; lives exactly as long as the input.
    PracticeStage& Practice() const { return *practice_; }
    // The loaded lesson, shown by the main window's lesson view.
    LessonDocument& Lesson() const { return *lesson_; }

private:
    std::unique_ptr<ObjectDBMSClass> dbManager_;
    std::unique_ptr<TWMIn> audioIn_;
    std::unique_ptr<PracticeStage> practice_;
    std::unique_ptr<TDXAudioOut> audioOut_;
    std::unique_ptr<NetClass> netClient_;
    std::unique_ptr<ZLibClass> compressor_;
    std::unique_ptr<HTTPFormFactory> transferWindows_;
    std::unique_ptr<BusyCursor> busyCursor_;
    std::unique_ptr<LessonDocument> lesson_;
};

} // namespace vorel
