// Writing a small file (settings, profiles) whole or not at all, and the names a file may be written to.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Why `path` cannot take a new file, before anything is written: empty when the name holds nothing, a
// regular file or a symbolic link (replaced, never followed); else the system's reason ("Is a directory",
// "not a regular file" for a FIFO, device or socket, or why the name cannot be looked up).
std::optional<QString> targetRefusal(const QString& path);

// How writeSmallFile treats a folder that allows no new file.
enum class InPlace {
    Never,             // fail with the system's reason
    WhenFolderIsClosed // write an existing regular file of ours in place (settings files beside a program)
};

// Writes `bytes` to `path` whole or not at all: a new file beside it, every write, the sync and the rename
// checked, then renamed over the old name; on any failure the old file stays as it was and the system's
// reason is returned. A file that replaces one of this user's keeps its permission bits and group; an
// existing file this user may not write is refused, as are the names targetRefusal() refuses. Signals that
// end the program wait until the file is written or given up, so no temporary name is left behind.
std::optional<QString> writeSmallFile(const QString& path, const QByteArray& bytes,
                                      InPlace inPlace = InPlace::Never);

// Makes `folder` and its parents, as QDir::mkpath does; on failure the system's reason, naming the part of
// the path that could not be made when it is not `folder` itself.
std::optional<QString> makeFolders(const QString& folder);
