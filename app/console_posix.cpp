// The console is the controlling terminal, reached through /dev/tty.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"

void limpa_console()
{
    // Non-blocking, so a terminal held by flow control cannot hang the run.
    int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0)
        return;
    // Only the foreground job may clear the screen; a background write would raise
    // SIGTTOU under `stty tostop`, which is blocked in case the job moves meanwhile.
    if (tcgetpgrp(tty) == getpgrp()) {
        sigset_t ttou, antes;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &antes);
        static constexpr char limpa[] = "\033[H\033[2J";
        [[maybe_unused]] ssize_t escrito = write(tty, limpa, sizeof limpa - 1);
        sigprocmask(SIG_SETMASK, &antes, nullptr);
    }
    close(tty);
}
