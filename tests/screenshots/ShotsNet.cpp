/*
 * Registers one screenshot of the transfer window during a lesson download, in the
 * receiving-response phase with 1,234,567 of 3,702,000 bytes received.
 */
#include "Screenshot.h"

#include "foundation/TextCodec.h"
#include "net/HttpPhase.h"
#include "net/qt/HTTPForm.h"
#include "shell/qt/VorelApplication.h"

namespace {

using vorel::screenshots::Register;
using vorel::screenshots::Save;

// A lesson coming down, a third of the way.
const Register transfer{
    QStringLiteral("transfer-window"), [](const QString& directory) {
        vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
        vorel::HTTPForm form(vorel::Local("下载课程：新概念英语 第二册 Lesson 1"));
        // The phase enum is passed as its underlying uint32_t value.
        form.ShowStatus(static_cast<uint32_t>(vorel::HttpPhase::ReceivingResponse));
        form.ShowDownloadProgress(1'234'567, 3'702'000);
        Save(form, directory, QStringLiteral("transfer-window"));
    }};

} // namespace
