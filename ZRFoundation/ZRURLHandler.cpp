#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/Bundle.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zrurlhandler {

Q_LOGGING_CATEGORY(lcURLHandler, "varnel.zrfoundation.url")

const QString HelpBookKey = QStringLiteral("CFBundleHelpBookName");
const QString StartPage = QStringLiteral("index.html");

// A URL as it may appear in a log line: control characters escaped, so that
// a URL from outside cannot begin a line of its own.
QByteArray loggableURL(const QString& url)
{
    QString text;
    text.reserve(url.size());
    for (const QChar c : url) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            text += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            text += c;
    }
    return text.toUtf8();
}

std::mutex openerMutex;
ZRURLHandler::HelpOpener& helpOpener()
{
    static ZRURLHandler::HelpOpener opener;
    return opener;
}

bool openWithDesktop(const QUrl& page)
{
    // QDesktopServices needs the platform integration of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qCWarning(lcURLHandler, "Cannot show help without a graphical application: %s", qUtf8Printable(page.toString()));
        return false;
    }
    return QDesktopServices::openUrl(page);
}

// Whether an HTML page declares the anchor as an id or a name.
bool pageDeclaresAnchor(const QString& path, const QString& anchor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& attribute : {QStringLiteral("id"), QStringLiteral("name")}) {
        for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
            if (text.contains(attribute + QLatin1Char('=') + quote + anchor + quote))
                return true;
        }
    }
    return false;
}

// The book's page that declares the anchor: the start page first, then the
// others in path order; the start page when none does.
QString pageForAnchor(const QString& book, const QString& startPage, const QString& anchor)
{
    if (pageDeclaresAnchor(startPage, anchor))
        return startPage;
    QStringList pages;
    QDirIterator it(book, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages += it.next();
    std::sort(pages.begin(), pages.end());
    for (const QString& page : std::as_const(pages)) {
        if (page != startPage && pageDeclaresAnchor(page, anchor))
            return page;
    }
    return startPage;
}

// The event's direct object as text; null when it has none that is text.
QString directObjectText(const platform::AEDescriptor& event)
{
    platform::AEDescriptor text;
    const platform::AEStatus status = event.keyedItem(platform::aetype::KeyDirectObject, platform::aetype::UnicodeText, text);
    if (status != platform::aestatus::NoError) {
        qCWarning(lcURLHandler, "A get-URL event without a text direct object (status %d): %s", int(status),
                  qUtf8Printable(event.print()));
        return QString();
    }
    // UTF-16 units in host order.
    const QByteArrayView bytes = text.dataView();
    QString url(bytes.size() / 2, Qt::Uninitialized);
    if (!url.isEmpty())
        std::memcpy(url.data(), bytes.data(), std::size_t(url.size()) * 2);
    return url;
}

} // namespace zrurlhandler

ZRURLHandlerDelegate::~ZRURLHandlerDelegate() = default;

std::optional<platform::Value> ZRURLHandlerDelegate::urlHandler(ZRURLHandler&, const QString&)
{
    return std::nullopt;
}

std::optional<platform::Value> ZRURLHandlerDelegate::urlHandlerReceivedUpdateURL(ZRURLHandler&)
{
    return std::nullopt;
}

std::optional<platform::Value> ZRURLHandlerDelegate::urlHandler(ZRURLHandler&, const QString&,
                                                                const std::optional<platform::ValueDictionary>&)
{
    return std::nullopt;
}

bool ZRURLHandler::parseURL(const QString& url, QString* verb, std::optional<platform::ValueDictionary>* arguments)
{
    QString parsedVerb;
    std::optional<platform::ValueDictionary> parsedArguments;
    const auto answer = [&](bool ok) {
        if (verb)
            *verb = ok ? parsedVerb : QString();
        if (arguments)
            *arguments = ok ? parsedArguments : std::nullopt;
        return ok;
    };

    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const QString specifier = colon < 0 ? url : url.mid(colon + 1);
    if (!specifier.startsWith(QLatin1String("//")))
        return answer(true);
    const QString rest = specifier.mid(2);
    const qsizetype questionMark = rest.indexOf(QLatin1Char('?'));
    if (questionMark < 0) {
        parsedVerb = rest;
        return answer(true);
    }
    parsedVerb = rest.left(questionMark);
    QString query = rest.mid(questionMark + 1);
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);

    // Split first, then decode each part once: an escaped "&" or "=" stays
    // inside its key or value.
    platform::ValueDictionary decoded;
    for (const auto& [rawKey, rawValue] : parseQueryString(query)) {
        const QString key = stringByReplacingPercentEscapes(rawKey);
        const QString value = stringByReplacingPercentEscapes(rawValue.string());
        if (key.isNull() || value.isNull()) {
            qCWarning(zrurlhandler::lcURLHandler, "Ignoring a URL with a malformed escape or text that is not UTF-8: %s",
                      zrurlhandler::loggableURL(url).constData());
            return answer(false);
        }
        if (!decoded.emplace(key, platform::Value(value)).second) {
            qCWarning(zrurlhandler::lcURLHandler, "Ignoring a URL that names the key \"%s\" twice: %s",
                      zrurlhandler::loggableURL(key).constData(), zrurlhandler::loggableURL(url).constData());
            return answer(false);
        }
    }
    parsedArguments = std::move(decoded);
    return answer(true);
}

platform::Value ZRURLHandler::handleURL(const QString& url)
{
    if (!QStringView(url).isValidUtf16()) {
        qCWarning(zrurlhandler::lcURLHandler, "Ignoring a URL whose text is not well-formed: %s",
                  zrurlhandler::loggableURL(url).constData());
        return platform::Value();
    }
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const QString scheme = colon < 0 ? QString() : url.left(colon);
    if (scheme.isEmpty() || scheme != m_scheme) {
        if (m_delegate)
            return m_delegate->urlHandler(*this, url).value_or(platform::Value());
        return platform::Value();
    }

    QString verb;
    std::optional<platform::ValueDictionary> arguments;
    if (!parseURL(url, &verb, &arguments))
        return platform::Value();

    if (verb == QLatin1String("help")) {
        QString anchor;
        if (arguments) {
            const auto found = arguments->find(QStringLiteral("anchor"));
            if (found != arguments->end())
                anchor = found->second.string();
        }
        showHelp(anchor);
        return platform::Value();
    }
    if (!m_delegate)
        return platform::Value();
    if (verb == QLatin1String("update"))
        return m_delegate->urlHandlerReceivedUpdateURL(*this).value_or(platform::Value());
    return m_delegate->urlHandler(*this, verb, arguments).value_or(platform::Value());
}

platform::Value ZRURLHandler::handleURLEvent(const platform::AEDescriptor& event, platform::AEDescriptor*)
{
    return handleURL(zrurlhandler::directObjectText(event));
}

ZRURLHandler::HelpOpener ZRURLHandler::setHelpOpener(HelpOpener opener)
{
    std::lock_guard lock(zrurlhandler::openerMutex);
    return std::exchange(zrurlhandler::helpOpener(), std::move(opener));
}

void ZRURLHandler::showHelp(const QString& anchor) const
{
    const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    const QString bookName = bundle->objectForInfoDictionaryKey(zrurlhandler::HelpBookKey).string();
    const QString book = bookName.isEmpty() ? QString() : bundle->pathForResource(bookName, QString());
    const QString startPage = book.isEmpty() ? QString() : book + QLatin1Char('/') + zrurlhandler::StartPage;
    if (startPage.isEmpty() || !QFileInfo(startPage).isFile()) {
        qCWarning(zrurlhandler::lcURLHandler, "No help book to show: \"%s\" names none with a start page in %s",
                  qUtf8Printable(zrurlhandler::HelpBookKey), qUtf8Printable(bundle->bundlePath()));
        return;
    }

    // The anchor is only ever a fragment of a page of the book.
    QUrl page = QUrl::fromLocalFile(anchor.isEmpty() ? startPage : zrurlhandler::pageForAnchor(book, startPage, anchor));
    if (!anchor.isEmpty())
        page.setFragment(anchor, QUrl::DecodedMode);

    HelpOpener opener;
    {
        std::lock_guard lock(zrurlhandler::openerMutex);
        opener = zrurlhandler::helpOpener();
    }
    const bool opened = opener ? opener(page) : zrurlhandler::openWithDesktop(page);
    if (!opened)
        qCWarning(zrurlhandler::lcURLHandler, "Could not open help page %s", qUtf8Printable(page.toString()));
}
