/*
 * Implements the hang-up watch with an epoll set that is created in the constructor and closed in
 * the destructor. A read notifier on that set calls check(), which drains pending events without
 * waiting and calls onHangUp on a hang-up or error. watch() first drops any descriptor watched
 * before, so at most one is in the set, and stop() must come before that descriptor is closed.
 */
#include "platform/HangUpWatch.h"

#include <QCoreApplication>

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

int makeEpollSet()
{
    const int set = epoll_create1(EPOLL_CLOEXEC);
    // Creation failure throws, so a HangUpWatch never exists without a set.
    if (set < 0)
        throw std::runtime_error(QCoreApplication::translate("HangUpWatch", "Cannot watch the serial line (%1).")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    return set;
}

} // namespace

HangUpWatch::HangUpWatch(std::function<void()> onHangUp)
    : set(makeEpollSet()),
      notifier(set, QSocketNotifier::Read),
      onHangUp(std::move(onHangUp))
{
    QObject::connect(&notifier, &QSocketNotifier::activated, [this] { check(); });
}

HangUpWatch::~HangUpWatch()
{
    notifier.setEnabled(false);
    ::close(set);
}

bool HangUpWatch::watch(int descriptor)
{
    stop();
    // EPOLLHUP and EPOLLERR are always reported; EPOLLIN is asked for only
    // because a hang-up of a real terminal wakes its readers as input.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    event.data.fd = descriptor;
    if (epoll_ctl(set, EPOLL_CTL_ADD, descriptor, &event) != 0)
        return false;
    watched = descriptor;
    return true;
}

void HangUpWatch::stop()
{
    if (watched < 0)
        return;
    epoll_ctl(set, EPOLL_CTL_DEL, watched, nullptr);
    watched = -1;
}

void HangUpWatch::check()
{
    epoll_event event{};
    // Input-only events are drained and ignored; the loop ends when none are left.
    while (watched >= 0 && epoll_wait(set, &event, 1, 0) == 1) {
        if (event.events & (EPOLLHUP | EPOLLERR)) {
            // Removed before the callback, so the callback may close the descriptor, and any later
            // check returns at once.
            stop();
            onHangUp();
            return;
        }
    }
}
