/*
 * Creates the program-wide objects and wires them together. The input gets the practice stage; the
 * server client gets the compressor, the transfer windows and the busy cursor; the lesson takes
 * the input, the output and the client. The destructor tears these down in a fixed order, cutting
 * each link first so no object is left pointing at one already freed.
 */
#include "shell/qt/ProgramObjects.h"

#include "audio/PracticeStage.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "lesson/LessonDocument.h"
#include "net/NetClass.h"
#include "net/ZLibClass.h"
#include "net/qt/BusyCursor.h"
#include "net/qt/HTTPFormFactory.h"
#include "objectdb/ObjectDBMSClass.h"

namespace vorel {

ProgramObjects::ProgramObjects(const std::string& serverRoot) {
    dbManager_ = std::make_unique<ObjectDBMSClass>();
    audioIn_ = std::make_unique<TWMIn>();
    practice_ = std::make_unique<PracticeStage>();
    audioIn_->SetPracticeStage(practice_.get());
    audioOut_ = std::make_unique<TDXAudioOut>();
    // If creating the device throws, the exception leaves the constructor, and the members made so
    // far are freed by their unique_ptrs.
    audioOut_->CreateDevice();
    netClient_ =
        serverRoot.empty() ? std::make_unique<NetClass>() : std::make_unique<NetClass>(serverRoot);
    compressor_ = std::make_unique<ZLibClass>();

    netClient_->SetCompressor(compressor_.get());
    transferWindows_ = std::make_unique<HTTPFormFactory>();
    netClient_->SetTransferWindows(transferWindows_.get());
    busyCursor_ = std::make_unique<BusyCursor>();
    netClient_->SetBusyIndicator(busyCursor_.get());
    netClient_->SetTransferLimits(NetClass::TransferLimits::Program());
    lesson_ = std::make_unique<LessonDocument>(*audioIn_, *audioOut_, netClient_.get());
}

ProgramObjects::~ProgramObjects() {
    // Stops the output and lets go of the audio data the input reads.
    lesson_.reset();
    // The output must not pull from an input that is about to go.
    if (audioOut_) {
        audioOut_->Stop(false);
        audioOut_->SetInput(nullptr);
    }
    if (netClient_) {
        netClient_->SetTransferWindows(nullptr);
        netClient_->SetBusyIndicator(nullptr);
        netClient_->SetCompressor(nullptr);
    }
    compressor_.reset();
    netClient_.reset();
    // The stage is detached from the input before the input is freed, and the stage itself is
    // freed only after the input.
    if (audioIn_)
        audioIn_->SetPracticeStage(nullptr);
    audioIn_.reset();
    practice_.reset();
    audioOut_.reset();
    dbManager_.reset();
}

} // namespace vorel
