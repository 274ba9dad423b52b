// The program's start and its console on POSIX systems.
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "programa.h"

namespace {

// A standard descriptor that the caller left closed would be the number the run's next
// open takes: the input file could become standard input, the output file standard
// output, and a message would land inside a file. Each closed one is held on an end of
// a socket pair instead, something that no path reopens: /dev/stdin, /dev/fd/N and
// /proc/self/fd/N naming it fail to open, as they did while it was closed. Both ends stay
// open, so that a message written there is taken and ignored rather than raising SIGPIPE.
void guarda_descritores()
{
    int par[2] = {-1, -1};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        if (errno != EBADF)
            std::exit(1);
        // The pair takes the lowest free numbers, so only a third closed one is left.
        if (par[0] < 0) {
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, par) != 0)
                std::exit(1);
        } else if (dup(par[0]) != fd) {
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    guarda_descritores();
    return trocaletra(argc, argv);
}

// The console is the controlling terminal, reached through /dev/tty.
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
