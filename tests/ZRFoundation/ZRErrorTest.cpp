#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <cerrno>

using platform::Error;
using platform::ErrorPtr;
using platform::ErrorRecoveryAttempter;
using platform::Value;
using platform::ValueDictionary;

namespace {

// An attempter that records its calls and answers a fixed value, in the
// synchronous form or, when `callbackOnly`, only through the callback form.
class RecordingAttempter : public platform::Object, public ErrorRecoveryAttempter
{
public:
    RecordingAttempter(bool answer, bool callbackOnly = false)
        : m_answer(answer)
        , m_callbackOnly(callbackOnly)
    {
    }

    std::optional<bool> attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex) override
    {
        if (m_callbackOnly)
            return std::nullopt;
        record(error, optionIndex);
        return m_answer;
    }

    bool attemptRecoveryFromError(const ErrorPtr& error, std::size_t optionIndex,
                                  const std::function<void(bool)>& didRecover) override
    {
        if (!m_callbackOnly)
            return ErrorRecoveryAttempter::attemptRecoveryFromError(error, optionIndex, didRecover);
        record(error, optionIndex);
        if (m_callBack)
            didRecover(m_answer);
        else
            m_pending = didRecover;
        return true;
    }

    int calls = 0;
    std::size_t lastIndex = 0;
    ErrorPtr lastError;
    bool m_callBack = true;
    std::function<void(bool)> m_pending;

private:
    void record(const ErrorPtr& error, std::size_t optionIndex)
    {
        ++calls;
        lastIndex = optionIndex;
        lastError = error;
    }

    bool m_answer;
    bool m_callbackOnly;
};

ErrorPtr plainError(const QString& description, const QString& suggestion = QString(),
                    std::shared_ptr<RecordingAttempter> attempter = nullptr, QStringList options = {})
{
    ValueDictionary info;
    if (!description.isNull())
        info[platform::LocalizedDescriptionKey] = description;
    if (!suggestion.isNull())
        info[platform::LocalizedRecoverySuggestionErrorKey] = suggestion;
    if (attempter)
        info[platform::RecoveryAttempterErrorKey] = Value(attempter);
    if (!options.isEmpty()) {
        platform::ValueArray titles;
        for (const QString& t : options)
            titles.emplace_back(t);
        info[platform::LocalizedRecoveryOptionsErrorKey] = Value(titles);
    }
    return Error::create("Underlying", 7, info);
}

std::shared_ptr<const ZRError> wrap(const QString& description, const QString& suggestion, ErrorPtr underlying,
                                    std::shared_ptr<ErrorRecoveryAttempter> attempter = nullptr,
                                    bool requiresUnderlying = false,
                                    std::optional<QStringList> options = std::nullopt)
{
    return ZRError::errorWithDomain("Test", 1, description, suggestion, options, attempter, std::move(underlying),
                                    requiresUnderlying);
}

} // namespace

TEST(ZRErrorAdditionsTest, CodeZeroGivesNoError)
{
    EXPECT_EQ(POSIXError(0, "x"), nullptr);
    EXPECT_EQ(carbonError(0, "x"), nullptr);
    EXPECT_EQ(cocoaError(0, "x"), nullptr);

    const ErrorPtr posix = POSIXError(2, "No file here");
    ASSERT_NE(posix, nullptr);
    EXPECT_EQ(posix->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(posix->code(), 2);
    EXPECT_EQ(posix->localizedDescription(), "No file here");
    EXPECT_EQ(carbonError(-43, "fnf")->domain(), platform::OSStatusErrorDomain);
    EXPECT_EQ(cocoaError(260, "gone")->domain(), platform::CocoaErrorDomain);
}

TEST(ZRErrorAdditionsTest, ErrnoErrorOnlyForMinusOne)
{
    errno = ENOENT;
    EXPECT_EQ(errnoError(0, "x"), nullptr);
    const ErrorPtr error = errnoError(-1, "open failed");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
    errno = 0;
    EXPECT_EQ(errnoError(-1, "x"), nullptr);
}

TEST(ZRErrorAdditionsTest, MissingDescriptionGivesEmptyUserInfo)
{
    const ErrorPtr error = errorWithDomainCodeDescriptionRecoverySuggestion("D", 5, QString(), "ignored");
    EXPECT_TRUE(error->userInfo().empty());
    EXPECT_EQ(error->localizedDescription(), QString::fromUtf8("The operation couldn\u2019t be completed. (D error 5.)"));

    const ErrorPtr both = errorWithDomainCodeDescriptionRecoverySuggestion("D", 5, "what", "how");
    EXPECT_EQ(both->localizedDescription(), "what");
    EXPECT_EQ(both->localizedRecoverySuggestion(), "how");
}

TEST(ZRErrorAdditionsTest, AppErrorsUseTheMainBundleIdentifier)
{
    testsupport::TemporaryFolder folder;
    const QString bundlePath = folder.filePath("Varnel.app");
    ASSERT_TRUE(QDir().mkpath(bundlePath + "/Contents/Resources"));
    ASSERT_TRUE(platform::writePropertyListFile(Value(ValueDictionary{{"CFBundleIdentifier", "com.quillfen.Varnel"}}),
                                                bundlePath + "/Contents/Info.plist", platform::PropertyListFormat::Xml,
                                                nullptr));
    platform::Bundle::setMainBundlePath(bundlePath);
    const ErrorPtr error = errorWithDescription("Something failed");
    EXPECT_EQ(error->domain(), "com.quillfen.Varnel");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(appError(1103, "gone")->code(), 1103);

    platform::Bundle::setMainBundlePath(folder.path());
    EXPECT_EQ(appError(1, "x")->domain(), platform::CocoaErrorDomain);
    platform::Bundle::setMainBundlePath(QString());
}

TEST(ZRErrorAdditionsTest, UserCancellationInItsThreeForms)
{
    struct Row {
        QString domain;
        std::int64_t code;
        bool cancelled;
    } rows[] = {
        {platform::OSStatusErrorDomain, -128, true},
        {platform::CocoaErrorDomain, 3072, true},
        {ZRErrorDomain, 1002, true},
        {ZRErrorDomain, 1003, false},
        {platform::POSIXErrorDomain, -128, false},
        {platform::CocoaErrorDomain, -128, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isUserCancelledError(Error::create(row.domain, row.code)), row.cancelled)
            << row.domain.toStdString() << " " << row.code;
    EXPECT_FALSE(isUserCancelledError(ErrorPtr()));
}

// A task that wraps its sub-task's error (opening a library wraps every cause
// in 1102, and a task may wrap that again) still ends in a cancellation, in a
// ZRError or in a plain error's user info; a real failure under the same
// wrappers does not, nor does a cancellation only mentioned in the text.
TEST(ZRErrorAdditionsTest, UserCancellationIsFoundBeneathWrappers)
{
    const auto cancelled = Error::create(ZRErrorDomain, 1002,
                                         {{platform::LocalizedDescriptionKey,
                                           Value(QStringLiteral("The Open operation was cancelled by the user"))}});
    const auto timedOut = Error::create(QStringLiteral("com.quillfen.Varnel"), 1611);
    const auto opening = [](const ErrorPtr& cause) -> ErrorPtr {
        return ZRError::errorWithDomain(cause->domain(), 1102, QStringLiteral("Varnel was unable to open the library"),
                                        QString(), std::nullopt, nullptr, cause, true);
    };
    const auto plainWrapper = [](const ErrorPtr& cause) -> ErrorPtr {
        return Error::create(QStringLiteral("com.quillfen.Varnel"), 1614,
                             {{platform::UnderlyingErrorKey, Error::valueFromError(cause)}});
    };
    const struct
    {
        const char* what;
        ErrorPtr error;
        bool cancelled;
    } rows[] = {
        {"1002 bare", cancelled, true},
        {"1002 under 1102", opening(cancelled), true},
        {"1002 under 1102 under another task's error", plainWrapper(opening(cancelled)), true},
        {"1002 under two ZRError wrappers", opening(opening(cancelled)), true},
        {"the system's cancel code under 1102", opening(Error::create(platform::OSStatusErrorDomain, -128)), true},
        {"a time-out under 1102", opening(timedOut), false},
        {"a time-out under two wrappers", plainWrapper(opening(timedOut)), false},
        {"an exception's error under 1102", opening(Error::create(ZRErrorDomain, 1003)), false},
        {"-128 of the POSIX domain under 1102", opening(Error::create(platform::POSIXErrorDomain, -128)), false},
        {"a cancellation's text without its code",
         Error::create(QStringLiteral("com.quillfen.Varnel"), -1,
                       {{platform::LocalizedDescriptionKey, Value(cancelled->localizedDescription())}}),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(isUserCancelledError(row.error), row.cancelled);
        EXPECT_EQ(isUserCancelledError(*row.error), row.cancelled);
    }
}

TEST(ZRErrorAdditionsTest, LongDescriptionNamesClassAddressDomainCodeUserInfoInOrder)
{
    const ErrorPtr error = POSIXError(2, "gone");
    const QString text = longDescription(*error);
    EXPECT_TRUE(text.startsWith("<Error: 0x")) << text.toStdString();
    const qsizetype address = text.indexOf(platform::addressString(error.get()));
    const qsizetype domain = text.indexOf("domain=NSPOSIXErrorDomain");
    const qsizetype code = text.indexOf("code=2");
    const qsizetype userInfo = text.indexOf("userInfo={");
    EXPECT_LT(0, address);
    EXPECT_LT(address, domain);
    EXPECT_LT(domain, code);
    EXPECT_LT(code, userInfo);
    EXPECT_TRUE(text.contains("NSLocalizedDescription = gone;"));
    EXPECT_TRUE(longDescription(*ZRError::errorWithDomain("D", 1, "x")).startsWith("<ZRError: 0x"));
}

// The merge of own and underlying descriptions and suggestions.
TEST(ZRErrorTest, DescriptionAndSuggestionMerge)
{
    struct Row {
        const char* name;
        QString ownSuggestion;
        QString underlyingSuggestion;
        bool hasUnderlying;
        QString description;
        QString suggestion;
    } rows[] = {
        {"no underlying", "S", QString(), false, "D", "S"},
        {"no underlying, no suggestion", QString(), QString(), false, "D", QString()},
        {"no suggestions anywhere", QString(), QString(), true, "D", "U"},
        {"own suggestion", "S", QString(), true, "D (U)", "S"},
        {"underlying suggestion only", QString(), "T", true, "D (U)", "T"},
        {"both suggestions", "S", "T", true, "D (U)", "S"},
    };
    for (const Row& row : rows) {
        const ErrorPtr underlying = row.hasUnderlying ? plainError("U", row.underlyingSuggestion) : nullptr;
        const auto error = wrap("D", row.ownSuggestion, underlying);
        QString description, suggestion;
        error->getLocalizedDescription(&description, &suggestion);
        EXPECT_EQ(description, row.description) << row.name;
        EXPECT_EQ(suggestion, row.suggestion) << row.name;
        EXPECT_EQ(error->localizedDescription(), row.description) << row.name;
        EXPECT_EQ(error->localizedRecoverySuggestion(), row.suggestion) << row.name;
        EXPECT_EQ(error->myLocalizedDescription(), "D") << row.name;
    }
}

TEST(ZRErrorTest, DesignatedConstructorStoresUnderStandardKeys)
{
    const auto underlying = plainError("U");
    const auto attempter = std::make_shared<RecordingAttempter>(true);
    const auto error = ZRError::errorWithDomain("Dom", 42, "D", QString(), QStringList{"Retry", "Cancel"}, attempter,
                                                underlying, true, ValueDictionary{{"extra", 1}, {"NSLocalizedRecoverySuggestion", "old"}});
    const ValueDictionary& info = error->userInfo();
    EXPECT_EQ(error->domain(), "Dom");
    EXPECT_EQ(error->code(), 42);
    EXPECT_EQ(info.at("extra"), Value(1));
    EXPECT_EQ(info.count(platform::LocalizedRecoverySuggestionErrorKey), 0u) << "an absent value removes the key";
    EXPECT_EQ(info.at(ZRError::RequiresUnderlyingRecoveryKey), Value(true));
    EXPECT_EQ(Error::errorFromValue(info.at(platform::UnderlyingErrorKey)), underlying);
    EXPECT_EQ(error->underlyingError(), underlying);
    EXPECT_EQ(error->localizedRecoveryOptions(), (QStringList{"Retry", "Cancel"}));
    EXPECT_TRUE(error->requiresUnderlyingRecovery());
    EXPECT_FALSE(ZRError::errorWithDomain("D", 1, "x")->requiresUnderlyingRecovery());
    EXPECT_EQ(ZRError::errorWithDomain("D", 1, "x")->userInfo().at(ZRError::RequiresUnderlyingRecoveryKey),
              Value(false));
    EXPECT_EQ(error->recoveryAttempter().get(), static_cast<ErrorRecoveryAttempter*>(const_cast<ZRError*>(error.get())));
}

TEST(ZRErrorTest, RecoveryOptionsFallBackToTheUnderlyingError)
{
    const auto underlying = plainError("U", QString(), nullptr, {"One", "Two"});
    EXPECT_EQ(wrap("D", QString(), underlying)->localizedRecoveryOptions(), (QStringList{"One", "Two"}));
    EXPECT_EQ(wrap("D", QString(), underlying, nullptr, false, QStringList{"Own"})->localizedRecoveryOptions(),
              QStringList{"Own"});
    EXPECT_TRUE(wrap("D", QString(), nullptr)->localizedRecoveryOptions().isEmpty());
}

TEST(ZRErrorTest, CanRecoverFollowsTheFlag)
{
    const auto attempter = std::make_shared<RecordingAttempter>(true);
    const auto recoverable = plainError("U", QString(), std::make_shared<RecordingAttempter>(true));
    const auto unrecoverable = plainError("U");

    EXPECT_FALSE(wrap("D", QString(), nullptr)->canRecover());
    EXPECT_TRUE(wrap("D", QString(), nullptr, attempter)->canRecover());
    EXPECT_FALSE(wrap("D", QString(), unrecoverable, attempter, true)->canRecover());
    EXPECT_TRUE(wrap("D", QString(), recoverable, nullptr, true)->canRecover());
    EXPECT_TRUE(wrap("D", QString(), unrecoverable, attempter, false)->canRecover());
    EXPECT_TRUE(wrap("D", QString(), recoverable, nullptr, false)->canRecover());
    EXPECT_FALSE(wrap("D", QString(), unrecoverable, nullptr, false)->canRecover());
}

TEST(ZRErrorTest, RequiredUnderlyingRecoveryThatFailsSkipsTheOwnAttempter)
{
    const auto underlyingAttempter = std::make_shared<RecordingAttempter>(false);
    const auto own = std::make_shared<RecordingAttempter>(true);
    const auto error = wrap("D", QString(), plainError("U", QString(), underlyingAttempter), own, true);

    EXPECT_FALSE(*error->recoveryAttempter()->attemptRecoveryFromError(error, 1));
    EXPECT_EQ(underlyingAttempter->calls, 1);
    EXPECT_EQ(underlyingAttempter->lastIndex, 1u);
    EXPECT_EQ(own->calls, 0);
}

TEST(ZRErrorTest, WithoutTheFlagTheOwnAttempterRunsAndDecides)
{
    const auto underlyingAttempter = std::make_shared<RecordingAttempter>(false);
    const auto own = std::make_shared<RecordingAttempter>(true);
    const auto underlying = plainError("U", QString(), underlyingAttempter);
    const auto error = wrap("D", QString(), underlying, own, false);

    EXPECT_TRUE(*error->recoveryAttempter()->attemptRecoveryFromError(error, 2));
    EXPECT_EQ(underlyingAttempter->lastError, underlying);
    EXPECT_EQ(own->calls, 1);
    EXPECT_EQ(own->lastIndex, 2u) << "the same option index goes to both";
    EXPECT_EQ(own->lastError, ErrorPtr(error));
}

TEST(ZRErrorTest, UnderlyingSuccessAloneRecovers)
{
    const auto own = std::make_shared<RecordingAttempter>(false);
    const auto error = wrap("D", QString(), plainError("U", QString(), std::make_shared<RecordingAttempter>(true)), own);
    EXPECT_TRUE(*error->recoveryAttempter()->attemptRecoveryFromError(error, 0));
    EXPECT_EQ(own->calls, 1) << "the own attempter runs after a successful underlying recovery too";
    EXPECT_FALSE(*wrap("D", QString(), nullptr)->recoveryAttempter()->attemptRecoveryFromError(error, 0));
}

TEST(ZRErrorTest, CallbackAttemptersCountOnlyWhenTheyAnswerAtOnce)
{
    const auto prompt = std::make_shared<RecordingAttempter>(true, /*callbackOnly*/ true);
    const auto promptError = wrap("D", QString(), nullptr, prompt);
    EXPECT_TRUE(*promptError->recoveryAttempter()->attemptRecoveryFromError(promptError, 0));
    EXPECT_EQ(prompt->calls, 1);

    const auto late = std::make_shared<RecordingAttempter>(true, true);
    late->m_callBack = false;
    const auto lateError = wrap("D", QString(), nullptr, late);
    EXPECT_FALSE(*lateError->recoveryAttempter()->attemptRecoveryFromError(lateError, 0));
    ASSERT_TRUE(late->m_pending);
    const auto pending = late->m_pending;
    late->lastError.reset();
    // A callback that arrives after the error has gone must not touch it.
    std::weak_ptr<const ZRError> weak = lateError;
    const_cast<std::shared_ptr<const ZRError>&>(lateError).reset();
    EXPECT_TRUE(weak.expired());
    pending(true);
}

TEST(ZRErrorTest, DelegateFormReportsTheSynchronousAnswer)
{
    const auto own = std::make_shared<RecordingAttempter>(true);
    const auto error = wrap("D", QString(), nullptr, own);
    std::optional<bool> answer;
    EXPECT_TRUE(error->recoveryAttempter()->attemptRecoveryFromError(error, 0, [&](bool didRecover) { answer = didRecover; }));
    EXPECT_EQ(answer, true);
}

TEST(ZRErrorTest, CopiesKeepTheClass)
{
    const auto error = wrap("D", QString(), plainError("U"));
    ValueDictionary info = error->userInfo();
    info["more"] = 1;
    const ErrorPtr copy = error->copyWithUserInfo(info);
    ASSERT_NE(std::dynamic_pointer_cast<const ZRError>(copy), nullptr);
    EXPECT_EQ(copy->localizedDescription(), "D");
    EXPECT_EQ(copy->localizedRecoverySuggestion(), "U");
}
