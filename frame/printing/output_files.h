// labelsheet's output files: nameless while the run lasts, named only when the whole run has succeeded.
#pragma once

#include "frame/core/errors.h"
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

// Files in one folder, each written through one descriptor from its creation to its final name. A file is
// made without a name (O_TMPFILE where the file system has it), so a run that fails, is interrupted or
// killed leaves nothing behind, and no other user can put a link where a temporary name would be. commit()
// checks every byte of every file and only then gives them their names; a file that replaces one of this
// user's keeps its permission bits and group, any other is this user's with the umask's bits. Names are
// bytes, exactly as given on the command line.
class OutputFiles {
public:
    // Any failure: the message names the file and the system's reason.
    struct Error : Failure {
        explicit Error(const QString& message) : Failure(Kind::OutputFile, message) {}
    };

    // `folder` as given (empty: the current folder). Throws Error when it cannot be opened.
    explicit OutputFiles(const QByteArray& folder);
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // A new nameless file that commit() names `name` (a name in the folder), open for writing. A write that
    // fails closes the device; its errorString() then gives the system's reason.
    QIODevice& create(const QByteArray& name);
    // A new nameless file that will be `name`, holding exactly `bytes`.
    void write(const QByteArray& name, const QByteArray& bytes);
    // Flushes, syncs and checks every file, then names them all, in the order made. Throws Error; then no
    // file of this run is left under any name, and the names hold what they held before.
    void commit();
    // Forgets every file: nothing of them remains.
    void discard();

    size_t count() const { return files_.size(); }
    // The name as shown in messages: the folder as given and the name.
    QString shown(const QByteArray& name) const;

    // After a committed run of `pages` pages named by pageName(k): removes the regular files
    // pageName(pages + 1), pageName(pages + 2), ... that an earlier, longer run left, up to the first gap.
    // Returns how many it removed.
    template <typename PageName> int removeSurplus(int pages, PageName pageName, int maxPages) {
        int removed = 0;
        for (int k = pages + 1; k <= maxPages && removeIfRegular(pageName(k)); ++k)
            ++removed;
        return removed;
    }

private:
    struct File;
    bool removeIfRegular(const QByteArray& name);
    // Keeps what `name` holds under a second name, for a rename that may have to be undone; empty when the
    // name holds nothing (or it cannot be kept).
    QByteArray keepPrevious(const QByteArray& name);
    [[noreturn]] void fail(const QString& what, int error) const;

    QByteArray folder_;
    int folderFd_ = -1;
    std::vector<std::unique_ptr<File>> files_;
};

// Makes a run that a signal ends (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, ... and the
// faults SIGSEGV, SIGBUS, SIGABRT, ...) remove its temporary names first, then end as the signal ends it;
// a signal ignored from the start stays ignored. Lets a file-size limit fail a write (SIGXFSZ ignored)
// instead of killing the run.
void installOutputSignalHandlers();
