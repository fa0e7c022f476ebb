/*
 * Registers one screenshot: a MessageForm built with a fixed message text and saved as
 * message-box.
 */
#include "Screenshot.h"

#include "shell/qt/MessageForm.h"

namespace {

using vorel::screenshots::Register;
using vorel::screenshots::Save;

const Register messageBox{QStringLiteral("message-box"), [](const QString& directory) {
                              vorel::MessageForm form(QStringLiteral("程序已经运行"));
                              Save(form, directory, QStringLiteral("message-box"));
                          }};

} // namespace
