/*
 * Carries SIGTERM and SIGHUP to the UI thread: the handler writes the signal's number into a
 * non-blocking pipe, and a notifier on the pipe's read end emits Signalled for each byte. The pipe
 * is file-level state shared by the handler and the one installed instance.
 */
#include "gui/SessionEnd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zuzu::gui {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int signalNumber) {
    // Only async-signal-safe calls here: one write, errno kept.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGHUP};

} // namespace

TSessionEnd::TSessionEnd(QObject* parent) : QObject(parent) {
    // An already open pipe means another instance holds the handlers, so this one stays
    // uninstalled with notifier_ null.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSessionEnd::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        sigaction(s, &action, nullptr);
    }
}

TSessionEnd::~TSessionEnd() {
    if (notifier_ == nullptr) {
        return;
    }
    for (int s : kSignals) {
        signal(s, SIG_DFL);
    }
    delete notifier_;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TSessionEnd::ReadPipe() {
    unsigned char byte = 0;
    // The read end is non-blocking, so this loop drains every queued byte and stops once the pipe
    // is empty.
    while (read(g_pipe[0], &byte, 1) == 1) {
        emit Signalled(byte);
    }
}

} // namespace zuzu::gui
