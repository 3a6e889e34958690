// A file's name as the window keeps it (a QString) and as the system and the core take it
// (bytes). On Windows a name is UTF-16 and the core takes it as UTF-8. Elsewhere a name is
// bytes in no set encoding: the UTF-8 in it is read as such, and each byte that is not part of
// UTF-8 is kept as a lone surrogate U+DC80…U+DCFF, so that the name goes back to the system as
// it came. (Qt's own conversions, QFile::decodeName, QString::fromLocal8Bit and
// QUrl::toLocalFile, put U+FFFD there, and the file is then not found.) Where a name is shown,
// it is shown from its bytes: a byte that is not UTF-8 shows as U+FFFD.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QUrl;

QString FileNameFromBytes(std::string_view bytes);
std::string FileNameBytes(const QString& name);
// The local file a URL names (a drop, the choice of a desktop's file dialog), its bytes kept;
// empty for a URL of anything else.
QString FileNameOfUrl(const QUrl& url);
