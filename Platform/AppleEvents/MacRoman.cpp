#include "Platform/AppleEvents/MacRoman.h"

#include "Platform/Foundation/Exception.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace platform {

namespace macroman {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// One converter per thread: ICU converters keep state and are not shared.
UConverter* converter()
{
    thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> made(ucnv_open("macintosh", &status));
        if (U_FAILURE(status) || !made)
            Exception::raise(Exception::InternalInconsistency,
                             QStringLiteral("ICU has no \"macintosh\" converter (%1)").arg(u_errorName(status)));
        // Stop at the first unmappable character instead of substituting.
        ucnv_setFromUCallBack(made.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(made.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return made;
    }();
    return converter.get();
}

} // namespace macroman

QString decodeMacRoman(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("");
    UConverter* converter = macroman::converter();
    ucnv_resetToUnicode(converter);
    // One byte gives one UTF-16 unit in this table.
    QString text(bytes.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                         bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString();
    text.resize(length);
    return text;
}

std::optional<QByteArray> encodeMacRoman(QStringView text)
{
    if (text.isEmpty())
        return QByteArray("");
    UConverter* converter = macroman::converter();
    ucnv_resetFromUnicode(converter);
    QByteArray bytes(text.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                           reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
    if (U_FAILURE(status) || length > text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace platform
