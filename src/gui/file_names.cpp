#include "file_names.h"

#include <QByteArray>
#include <QUrl>

#ifdef _WIN32

QString FileNameFromBytes(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string FileNameBytes(const QString& name) { return name.toStdString(); }

QString FileNameOfUrl(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

#else

namespace {
constexpr char16_t kByteKept = 0xDC00;  // + the byte, 0x80…0xFF
}  // namespace

QString FileNameFromBytes(std::string_view bytes) {
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t c = lead;
        size_t n = 0;
        if (lead < 0x80)
            n = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            n = 2, c = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            n = 3, c = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            n = 4, c = lead & 0x07;
        bool whole = n > 0 && i + n <= bytes.size();
        for (size_t k = 1; whole && k < n; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The shortest form only, no surrogates, nothing past U+10FFFF: else the byte is kept.
        if (!whole || (n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
            name += QChar(static_cast<char16_t>(kByteKept + lead));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            name += QChar(QChar::highSurrogate(c));
            name += QChar(QChar::lowSurrogate(c));
        } else {
            name += QChar(static_cast<char16_t>(c));
        }
        i += n;
    }
    return name;
}

std::string FileNameBytes(const QString& name) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(name.size()));
    const auto put = [&](char32_t c) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= kByteKept + 0x80 && u <= kByteKept + 0xFF) {
            bytes += static_cast<char>(u - kByteKept);
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD);  // a lone surrogate not from a name's bytes
        } else {
            put(u);
        }
    }
    return bytes;
}

QString FileNameOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    if (!url.host().isEmpty()) return url.toLocalFile();
    // The path as the URL has it, its bytes percent-encoded: a byte that is not UTF-8 stays one.
    return FileNameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

#endif
