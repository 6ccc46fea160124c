// The library's only entry points. Texts come in GBK, as the program keeps
// them; the path is converted to the file system's UTF-8 here.
//
// Besides the four calls the program needs, RegisterActionCallbackAGT lets
// it receive the action codes the figure asks for (41 on a right click: show
// the action menu). The callback runs on the user-interface thread.

#include "character/Agent.h"
#include "character/AgtLimits.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/PathResolve.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <cstring>
#include <string>

#define ZUZU_AGT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using zuzu::character::Agent;

QPointer<Agent> g_agent;

// Removes the figure while the application can still take its windows down:
// runs when the application ends without FreeAGT.
void FreeAgent() {
    delete g_agent.data();
}

// Without a widget application there is nothing to draw on: every call is
// then ignored.
bool HaveApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

std::string BoundedText(const char* s, std::size_t limit) {
    return s ? std::string(s, strnlen(s, limit)) : std::string();
}

// Everything runs on the user-interface thread; a call from elsewhere is
// carried there.
template <typename F>
void OnUiThread(F&& f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

// Stored paths may carry Windows separators and another letter case; the
// file found is the one whose description the program read.
QString ResolvePath(const std::string& utf8) {
    return QString::fromStdString(zuzu::text::ResolvePath(utf8).path.string());
}

} // namespace

ZUZU_AGT_EXPORT void LoadAGT(const char* path) {
    if (!HaveApplication())
        return;
    const std::string utf8 = zuzu::text::GbkToUtf8(BoundedText(path, zuzu::limits::kMaxPathBytes));
    OnUiThread([utf8] {
        if (!g_agent) {
            g_agent = new Agent(QCoreApplication::instance());
            qAddPostRoutine(FreeAgent);
        }
        g_agent->Load(ResolvePath(utf8));
    });
}

ZUZU_AGT_EXPORT void SpeakAGT(const char* text) {
    if (!HaveApplication())
        return;
    const std::string utf8 =
        zuzu::text::GbkToUtf8(BoundedText(text, zuzu::character::limits::kMaxSpeechBytes));
    OnUiThread([utf8] {
        if (g_agent)
            g_agent->Speak(QString::fromStdString(utf8));
    });
}

ZUZU_AGT_EXPORT void ActionAGT(const char* name) {
    if (!HaveApplication())
        return;
    const std::string gbk = BoundedText(name, zuzu::character::limits::kMaxActionNameBytes + 1);
    OnUiThread([gbk] {
        if (g_agent)
            g_agent->Action(gbk);
    });
}

ZUZU_AGT_EXPORT void FreeAGT() {
    if (!HaveApplication())
        return;
    OnUiThread([] {
        qRemovePostRoutine(FreeAgent);
        FreeAgent();
    });
}

ZUZU_AGT_EXPORT void RegisterActionCallbackAGT(void (*callback)(int)) {
    Agent::SetActionCallback(callback);
}
