// agt-demo: puts a character on the desktop through the character library,
// as the program does, and keeps it there until closed.
//
//   agt-demo [CHARACTER.agt [TEXT [ACTION]]]
//
// Defaults: AGT/peedy.agt beside the executable and a greeting. The text is
// given in UTF-8 and handed to the library in GBK.

#include "platform/CharacterLibrary.h"
#include "text/Gbk.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

namespace {

void OnAction(int code) {
    std::printf("action code %d\n", code);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString home = QCoreApplication::applicationDirPath();
    const QStringList args = app.arguments();
    const QString agt = args.size() > 1 ? args[1] : home + QStringLiteral("/AGT/peedy.agt");
    const QString text = args.size() > 2 ? args[2] : QStringLiteral("你好，我是乐乐雀！");
    const QString action = args.size() > 3 ? args[3] : QStringLiteral("greet");

    std::string error;
    auto lib = zuzu::platform::CharacterLibrary::Open(
        QDir(home).filePath(zuzu::platform::CharacterLibrary::kFileName).toStdString(), error);
    if (!lib) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    lib->SetActionCallback(OnAction);
    lib->LoadAGT(zuzu::text::Utf8ToGbk(agt.toStdString()));
    lib->ActionAGT(zuzu::text::Utf8ToGbk(action.toStdString()));
    // The greeting comes once the figure has settled, as the program's first tip would.
    QTimer::singleShot(300, [&] { lib->SpeakAGT(zuzu::text::Utf8ToGbk(text.toStdString())); });
    const int rc = app.exec();
    lib->FreeAGT();
    return rc;
}
