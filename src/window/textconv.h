#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one place where the store's UTF-8 byte strings meet QString.
inline QString ToQString(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

inline std::string ToBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}
