// What the memory benchmarks share (POSIX): a piece of work run in a child
// process of its own, whose peak resident size the system reports at its
// end; the floor of reading a file in 64 KiB pieces; and the large files of
// distinct small contacts they read.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace childpeak {

// The peak resident bytes of a child that runs work; 0 when it failed.
template<typename TWork>
double PeakOfChild(TWork work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// The peak of read() of the file in 64 KiB pieces, doing nothing with them;
// 0 unless at least enough bytes were read.
inline double ReadFloor(const std::string &path, std::size_t enough)
{
    return PeakOfChild([&] {
        const int fd = open(path.c_str(), O_RDONLY);
        static char piece[1 << 16];
        ssize_t got = 0;
        std::size_t total = 0;
        while ((got = read(fd, piece, sizeof piece)) > 0)
            total += static_cast<std::size_t>(got);
        close(fd);
        return total >= enough;
    });
}

// A file of about size bytes: first, then rowOf(0), rowOf(1), ... until the
// size is reached, written a MiB at a time.
template<typename TRowOf>
void WriteRows(const std::string &path, std::size_t size, std::string first, TRowOf rowOf)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::string block = std::move(first);
    std::size_t written = 0;
    for (long n = 0; written < size; ++n) {
        block += rowOf(n);
        if (block.size() >= (std::size_t{1} << 20) || written + block.size() >= size) {
            std::fwrite(block.data(), 1, block.size(), file);
            written += block.size();
            block.clear();
        }
    }
    std::fclose(file);
}

} // namespace childpeak
