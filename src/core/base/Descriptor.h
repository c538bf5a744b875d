// A system file descriptor owned by one scope.
#pragma once

#include <utility>

#include <unistd.h>

// A descriptor closed on every way out; close() reports the error a delayed write may leave.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int get() const { return FFd; }
    bool close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};
