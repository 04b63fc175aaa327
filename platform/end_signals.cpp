/*
 * The first SIGTERM, SIGINT or SIGHUP becomes a byte on a non-blocking pipe, which a
 * QSocketNotifier in the context's thread turns into a call of end.
 */
#include "platform/end_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace gb {
namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;
unsigned orderlyEndSeconds = 3;

void OnEndSignal(int sig)
{
    // A repeated signal takes its default action at once.
    if (signalsSeen) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    signalsSeen = 1;
    ::alarm(orderlyEndSeconds);
    const char c = 1;
    // Only async-signal-safe calls are made here, and the non-blocking pipe keeps a full pipe from
    // hanging the handler.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

void EndOnSignals(QObject *context, std::function<void()> end, unsigned orderlySeconds)
{
    // Later calls, or a failed pipe, leave the handlers as they were.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    orderlyEndSeconds = orderlySeconds;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, end = std::move(end)] {
        // The byte is never read, so disabling the notifier is what keeps end to a single run.
        notifier->setEnabled(false);
        end();
    });
    struct sigaction sa{};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

} // namespace gb
