#pragma once
// A safety net for tests in which code under test might wait for good on a named pipe that
// another user put at a name it opens: if the guarded part has not ended after `timeoutMs`, a
// thread of its own keeps the pipe at `path` open for reading and keeps opening it for writing,
// which ends any open that waits there for the other end, and keeps interrupting the thread that
// made the guard with a signal whose handler does nothing, which ends an open that waits on a
// pipe no longer at the name (a racer replaced it): such an open fails or is made again on what
// stands there now. So the test goes on and fails instead of hanging. fired() says whether it
// had to. The guarded part ends with the guard (or with finish()); in a passing test the thread
// only waits for that.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

class HangWatchdog {
public:
    HangWatchdog(const QString &path, int timeoutMs) : m_path(QFile::encodeName(path)), m_guarded(::pthread_self())
    {
        m_thread = std::thread([this, timeoutMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; }))
                return;
            m_fired = true;
            struct sigaction interrupt {};
            interrupt.sa_handler = [](int) {};
            sigemptyset(&interrupt.sa_mask);
            interrupt.sa_flags = 0; // no SA_RESTART: a waiting open returns EINTR
            ::sigaction(SIGUSR2, &interrupt, nullptr);
            // Whatever stands at the name now (a racer may flip it): a waiting reader of a pipe
            // is let go by a writer's open; anything else refuses or ignores the attempt.
            // The read ends stay open until the end, so that what a released writer writes
            // finds room instead of a broken pipe.
            std::vector<int> readEnds;
            while (!m_done) {
                const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (reader >= 0 && readEnds.size() < 64)
                    readEnds.push_back(reader);
                else if (reader >= 0)
                    ::close(reader);
                const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
                ::pthread_kill(m_guarded, SIGUSR2);
                m_cv.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_done; });
            }
            for (const int fd : readEnds)
                ::close(fd);
        });
    }
    ~HangWatchdog() { finish(); }
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

    // Ends the guarded part.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    QByteArray m_path;
    pthread_t m_guarded;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
