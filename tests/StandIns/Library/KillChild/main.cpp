// The child of the stand-in library's kill and lock tests.
//   run  <library> <format> <version> <seed> <steps> <file>...
//        (format IPhoto9, Aperture or IPhoto8)
//        applies the kill script's steps, writing "done <step>" after each
//        has returned (so a step may have committed without its line);
//   hold <library> <format> <version>
//        opens the library, writes "open" and waits to be killed;
//   batch <library> <format> <version> <commit>
//        makes the kill script's batch of changes, writes "changed", commits
//        the batch when <commit> is 1 and writes "committed", then waits to
//        be killed.
// Exits 2 with the error on standard error when an operation fails.

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"
#include "tests/StandIns/Library/KillScript.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <unistd.h>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    const QByteArray text = line + '\n';
    // Unbuffered: the parent reads what was said up to the kill.
    (void)::write(STDOUT_FILENO, text.constData(), static_cast<size_t>(text.size()));
}

int failed(const platform::ErrorPtr& error)
{
    std::fprintf(stderr, "%s\n", error ? qPrintable(error->localizedDescription()) : "failed");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 5)
        return 1;
    const QString mode = arguments[1];
    const standin::LibraryFormat format = arguments[3] == QLatin1String("Aperture") ? standin::LibraryFormat::Aperture
                                        : arguments[3] == QLatin1String("IPhoto8")  ? standin::LibraryFormat::IPhoto8
                                                                                    : standin::LibraryFormat::IPhoto9;
    const standin::LibraryVersion version{format, arguments[4]};
    platform::ErrorPtr error;
    std::unique_ptr<standin::StandInLibrary> library;
    if (format == standin::LibraryFormat::IPhoto8)
        library = standin::IPhoto8Library::open(arguments[2], version, &error);
    else
        library = standin::RedRockLibrary::open(arguments[2], version, &error);
    if (!library)
        return failed(error);
    if (mode == QLatin1String("hold")) {
        say("open");
        for (;;)
            ::pause();
    }
    if (mode == QLatin1String("batch")) {
        if (arguments.size() < 6)
            return 1;
        if (!standintest::applyBatchOfChanges(*library, &error))
            return failed(error);
        say("changed");
        if (arguments[5] == QLatin1String("1")) {
            if (!library->endChanges(&error))
                return failed(error);
            say("committed");
        }
        for (;;)
            ::pause();
    }
    if (arguments.size() < 8)
        return 1;
    standintest::KillScript script(arguments[5].toULongLong(), arguments.mid(7));
    const int steps = arguments[6].toInt();
    for (int step = 0; step < steps; ++step) {
        if (!script.apply(*library, step, &error))
            return failed(error);
        // iPhoto 8: AlbumData.xml after every step, so that kills land in its rewrites too.
        if (auto* eight = dynamic_cast<standin::IPhoto8Library*>(library.get()); eight && !eight->flushAlbumData(&error))
            return failed(error);
        say("done " + QByteArray::number(step));
    }
    return 0;
}
