// A named pipe for a test of code that must never wait on one. Should the code open it for
// reading and wait, a writer opens it after about five seconds and lets it go on: the test then
// fails on WaitedOn() instead of hanging.
#pragma once
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <atomic>
#include <string>
#include <thread>

class RescuedFifo {
public:
    explicit RescuedFifo(const QString& path)
        : path_(QFile::encodeName(path).toStdString()), made_(mkfifo(path_.c_str(), 0600) == 0), writer_([this] {
              for (int i = 0; i < 50 && !done_; ++i) usleep(100000);
              const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) {
                  waitedOn_ = true;
                  close(fd);
              }
          }) {}
    RescuedFifo(const RescuedFifo&) = delete;
    RescuedFifo& operator=(const RescuedFifo&) = delete;
    ~RescuedFifo() { WaitedOn(); }

    bool made() const { return made_; }
    // Ends the writer: true when it found a reader waiting on the pipe.
    bool WaitedOn() {
        done_ = true;
        if (writer_.joinable()) writer_.join();
        return waitedOn_;
    }

private:
    const std::string path_;
    const bool made_;
    std::atomic<bool> done_{false}, waitedOn_{false};
    std::thread writer_;
};

#endif
