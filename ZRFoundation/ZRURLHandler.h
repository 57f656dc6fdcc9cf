#pragma once

// Answers URLs of the application's own scheme ("varn4://help?anchor=backup").
// URLs come from outside (the command line, another program), so nothing in
// them is trusted: the handler serves "help" itself, hands every other verb
// to its delegate, and never uses a value as a path or a command.
//
// Form: scheme ":" "//" verb, optionally "?" and a query of key "=" value
// pairs separated by "&". The query is split at "&" and at each pair's first
// "=" before anything is decoded; each key and value is then percent-decoded
// once (as UTF-8), so an escaped "&" or "=" stays inside its value. A URL with
// a malformed escape, escaped bytes that are not UTF-8, or text that is not
// well-formed (a lone surrogate) is dropped with a log line.
// The verb is taken as it stands.
//
// Dispatch (handleURL): a scheme that differs from scheme() (letter case
// included) goes to the delegate's unknown-scheme operation; "help" opens the
// main bundle's help book; "update" goes to the delegate's update operation;
// every other verb, and a URL without "//" (no verb), to its general
// operation. The result is the delegate's answer, or None when the delegate
// does not answer that operation, for "help", and for a dropped URL.
//
// The help book is the folder named by the main bundle's information key
// "CFBundleHelpBookName" among its resources; its start page is "index.html".
// An anchor opens the book's page that declares it (id= or name=), with the
// anchor as the fragment; the start page without one, or when no page declares
// it. Pages open through the help opener: QDesktopServices by default, which
// needs a GUI application; tests put an opener of their own in its place.
//
// The application creates one handler per URL (or get-URL event), sets the
// scheme and itself as delegate. Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

class QUrl;
class ZRURLHandler;

namespace platform {
class AEDescriptor;
} // namespace platform

// Every operation is optional: nullopt says the delegate does not answer it.
class ZRURLHandlerDelegate
{
public:
    virtual ~ZRURLHandlerDelegate();
    // A URL whose scheme is not the handler's.
    virtual std::optional<platform::Value> urlHandler(ZRURLHandler& handler, const QString& url);
    // The verb "update"; its arguments are not passed on.
    virtual std::optional<platform::Value> urlHandlerReceivedUpdateURL(ZRURLHandler& handler);
    // Every other verb (null when the URL has none), with the decoded
    // arguments (nullopt when the URL has no query).
    virtual std::optional<platform::Value> urlHandler(ZRURLHandler& handler, const QString& verb,
                                                      const std::optional<platform::ValueDictionary>& arguments);
};

class ZRURLHandler
{
public:
    // Opens a help page; false when it could not.
    using HelpOpener = std::function<bool(const QUrl& page)>;

    ZRURLHandler() = default;

    const QString& scheme() const { return m_scheme; }
    void setScheme(const QString& scheme) { m_scheme = scheme; }
    // Not owned.
    ZRURLHandlerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZRURLHandlerDelegate* delegate) { m_delegate = delegate; }

    // Splits a URL into verb and arguments (either pointer may be null). A
    // URL without "//" after the scheme has neither; one without "?" has no
    // arguments. False (verb and arguments cleared) when a key or value of
    // the query is malformed or not UTF-8, or two keys decode to the same key.
    static bool parseURL(const QString& url, QString* verb, std::optional<platform::ValueDictionary>* arguments);

    // Handles one URL as described above.
    platform::Value handleURL(const QString& url);
    // Handles a get-URL event: its direct object ('----') as text is the URL.
    // An event without one, or whose direct object is not text, counts as a
    // URL of no scheme. The reply is left as it is.
    platform::Value handleURLEvent(const platform::AEDescriptor& event, platform::AEDescriptor* replyEvent);

    // Replaces the help opener for the process; an empty one restores the
    // default. Answers the previous one.
    static HelpOpener setHelpOpener(HelpOpener opener);

private:
    void showHelp(const QString& anchor) const;

    QString m_scheme;
    ZRURLHandlerDelegate* m_delegate = nullptr;
};
