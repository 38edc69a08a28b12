// Temporary files that become outputs by a rename: created exclusively beside
// their target (never through a planted name or link), and removed again if
// the command dies of SIGINT, SIGTERM or SIGHUP before it renames them.
#pragma once

#include <signal.h>

#include <string>

namespace sontra52::tools {

struct Temporary {
    std::string path;  // the hidden name beside the target, ".NAME.XXXXXX"
    int fd = -1;       // open for writing
    int slot = -1;     // its entry in the list the signal handler removes
};

// Creates the temporary for target in target's directory with O_EXCL (by
// mkstemp); mode 0666 less the umask, or an existing target's mode. On
// failure *error names the target and the cause.
bool CreateTemporary(const std::string& target, Temporary* temporary, std::string* error);
// Once renamed (or removed), the signal handler leaves the name alone.
void ForgetTemporary(Temporary* temporary);
// Closes (if open) and removes the temporary.
void DiscardTemporary(Temporary* temporary);

// Brackets the renames of a set of outputs: no signal interrupts this thread
// meanwhile, and a signal on another thread waits until the set is done, so
// it never removes half of a set.
class CommitSection {
public:
    CommitSection();
    ~CommitSection();
    CommitSection(const CommitSection&) = delete;
    CommitSection& operator=(const CommitSection&) = delete;

private:
    sigset_t previous_;
};

// Syncs the directory that holds path, so a rename in it survives a crash.
void SyncDirectoryOf(const std::string& path);

// "cannot write PATH: cause" from errno.
std::string WriteFailure(const std::string& path, int cause);

}  // namespace sontra52::tools
