#pragma once

#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace zet::test
{

/** Counts the times a file is opened, by any process, while the counter lives. Reads and
    closes are watched as well: the kernel merges an event into an identical one still
    unread, and those events keep successive opens apart. */
class FileOpenCounter
{
public:
    explicit FileOpenCounter(std::string const& path)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch(descriptor < 0 ? -1 : inotify_add_watch(descriptor, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE))
    {
    }
    FileOpenCounter(FileOpenCounter const&) = delete;
    FileOpenCounter& operator=(FileOpenCounter const&) = delete;
    ~FileOpenCounter()
    {
        if (descriptor >= 0)
            close(descriptor);
    }

    bool IsWatching() const { return watch >= 0; }

    /** The opens so far. */
    int Count()
    {
        alignas(inotify_event) char events[4096];
        for (ssize_t size; (size = read(descriptor, events, sizeof(events))) > 0;)
        {
            for (char const* at = events; at < events + size;)
            {
                auto const* event = reinterpret_cast<inotify_event const*>(at);
                if ((event->mask & IN_OPEN) != 0)
                    ++opens;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int descriptor;
    int watch;
    int opens = 0;
};

} // namespace zet::test
