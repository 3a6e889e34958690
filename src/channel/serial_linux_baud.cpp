// Rates without a Bxxx constant (14400, 56000, 128000, 256000) through Linux's termios2.
// Kept apart: <asm/termbits.h> cannot share a file with <termios.h>.
#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace vorn {

bool SetCustomBaud(int fd, int baud) {
#if defined(__linux__) && defined(BOTHER)
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
#else
    (void)fd;
    (void)baud;
    return false;
#endif
}

}  // namespace vorn
