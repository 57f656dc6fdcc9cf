#pragma once

// The copies an import makes of the files it brings in, in its staging
// folder. A master must be on the disk before the rows that name it commit:
// otherwise a power cut right after the import could leave the library
// naming a master whose data never reached the disk, while the user, told
// the photos are in, lets the originals go.
//
// Flushing each copy as soon as it is made (what QFile::copy does) makes the
// copying wait for the disk file by file: 1,000 files of 3 MB took 10 to
// 16 s here, where copying them all and then waiting once for the disk took
// 4 to 6 s (cp -r, which never waits, 2.5 to 4.6 s). So copy() copies in
// the kernel and only starts the writing out, of copies of 1 MiB or more;
// flush() then waits until every copy is on the disk, once, before the
// import writes its journal. Small copies are left to that flush, which
// writes them out together: starting each on its own made it a request of
// its own to the disk, and copying 1,000 files of 1 KB took 95 to 205 ms
// instead of 50 to 85 ms.
//
// A copy that fails, or that cannot be written out, leaves nothing at its
// destination. One import uses one ImportCopies on one thread.
//
//     ImportCopies copies;
//     for (...) if (!copies.copy(source, staged, &reason)) ...skip...
//     for (std::size_t lost : copies.flush()) ...skip the lost-th copy...

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <vector>

namespace standin {

class ImportCopies
{
public:
    ImportCopies() = default;
    ~ImportCopies();
    ImportCopies(const ImportCopies&) = delete;
    ImportCopies& operator=(const ImportCopies&) = delete;

    // Copies the file at `source` to `destination`, a new file with the
    // source's permissions, and starts writing a large one to the disk. False, with
    // the reason, when it could not; nothing is then at `destination` (an
    // item that was there already stays).
    bool copy(const QString& source, const QString& destination, QString* failure);

    // Waits until every copy made since the last flush is on the disk. The
    // copies that could not be written out are removed; the answer is their
    // positions among those copies (0 for the first successful copy()),
    // ascending.
    std::vector<std::size_t> flush();

private:
    QStringList m_unflushed;
    // Opened on the first copy's folder before its data is written: syncfs()
    // through it reports every write-out error of the file system since.
    int m_watch = -1;
};

} // namespace standin
