#include "application.h"

#ifndef _WIN32
#include <locale.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTranslator>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "io/atomic_file.h"
#include "io/error.h"

void UseJapaneseDates() {
#ifndef _WIN32
    // Only a Japanese locale that this system has: naming one it lacks makes the start-up's
    // setlocale fail for every category, and the whole program would run in the C locale (the
    // window's title, among others, no longer UTF-8). Without one, the session's locale stays as
    // it is; Qt's own texts are Japanese all the same (QLocale, set up with the application).
    const char* japanese = nullptr;
    for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8"}) {
        if (const locale_t l = ::newlocale(LC_TIME_MASK, name, locale_t(nullptr))) {
            ::freelocale(l);
            japanese = name;
            break;
        }
    }
    if (!japanese) return;
    const QByteArray all = qgetenv("LC_ALL");
    if (all.startsWith("ja")) return;
    if (!all.isEmpty()) {
        // LC_ALL would hide LC_TIME: every other category keeps what LC_ALL gave it.
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                                     "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    if (!qgetenv("LC_TIME").startsWith("ja")) qputenv("LC_TIME", japanese);
#endif
}

QString UserSettingsFolder() {
#ifdef _WIN32
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : QDir::fromNativeSeparators(appData) + QStringLiteral("/VORN");
#else
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        // Without HOME, the account's home folder (not the root folder, as Qt would take).
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            const passwd* account = getpwuid(getuid());
            if (account && account->pw_dir && *account->pw_dir) home = QFile::decodeName(account->pw_dir);
        }
        if (home.isEmpty()) return {};
        config = home + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config + QStringLiteral("/vorn"));
#endif
}

SettingsPlace FindSettingsFolder(const QString& programFolder, QString userFolder) {
    // An installed copy has its metadata beside it, in ../share, or (the Windows installer's)
    // its uninstaller: the uninstaller removes only what it installed, and the user's settings
    // must not be left in a program folder.
    const bool installed =
        QFileInfo::exists(programFolder + QStringLiteral("/../share/metainfo/io.github.vorn.Vorn.metainfo.xml")) ||
        QFileInfo::exists(programFolder + QStringLiteral("/uninstall.exe"));
    // Whether a new file can be made there is tried, not read from the permission bits: on
    // Windows those say nothing of a folder's access list.
    if (!installed && !programFolder.isEmpty() && QFileInfo(programFolder).isDir()) {
        QTemporaryFile probe(programFolder + QStringLiteral("/.vorn-probe-XXXXXX"));
        if (probe.open()) return {programFolder, {}};
    }
    if (userFolder.isEmpty()) userFolder = UserSettingsFolder();
    if (userFolder.isEmpty())
        return {{}, QStringLiteral("ホームフォルダが分かりません（HOME が設定されておらず、アカウントにもありません）")};
    std::error_code error;
#ifdef _WIN32
    std::filesystem::create_directories(std::filesystem::path(userFolder.toStdWString()), error);
    const std::string reason = error ? vorn::Win32Reason(static_cast<unsigned long>(error.value())) : std::string();
#else
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(userFolder).toStdString()), error);
    const std::string reason = error ? vorn::SystemReason(error.value()) : std::string();
#endif
    if (error)
        return {userFolder, QString::fromStdString(vorn::DisplayPath(QDir::toNativeSeparators(userFolder).toStdString())) +
                                QStringLiteral(": ") + QString::fromStdString(reason)};
    return {userFolder, {}};
}

QString SettingsFolder(const QString& programFolder, QString userFolder) {
    return FindSettingsFolder(programFolder, std::move(userFolder)).folder;
}

namespace {

// The texts of Qt's own classes that its Japanese catalogue lacks (Qt 6.4's leaves the file
// dialog's kinds, "Folder" and "Drive", in English); those it has are left to it.
class QtGapsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
        static const struct {
            const char *context, *source, *japanese;
        } kTexts[] = {
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QAbstractFileIconProvider", "Folder", "フォルダ"},
            {"QAbstractFileIconProvider", "File Folder", "ファイル フォルダ"},
            {"QAbstractFileIconProvider", "File", "ファイル"},
            {"QAbstractFileIconProvider", "%1 File", "%1 ファイル"},
            {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
            {"QAbstractFileIconProvider", "Alias", "エイリアス"},
            {"QFileDialog", "Computer", "コンピュータ"},
        };
        if (!context || !source) return {};
        for (const auto& t : kTexts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(source, t.source) == 0) return QString::fromUtf8(t.japanese);
        return {};
    }
};

}  // namespace

void SetUpApplication() {
    // Japanese throughout, dates and sizes of Qt's own file dialog included.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Qt's own texts: from the program's folder (the Windows zip carries them there), else
    // from Qt's installation.
    auto* translator = new QTranslator(qApp);
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }
    QCoreApplication::installTranslator(new QtGapsTranslator(qApp));
    // Tahoma for the Latin text, and a Japanese face for the rest: Windows' own (Yu Gothic UI,
    // Meiryo, MS UI Gothic) or, elsewhere, one of those the Debian package depends on (the IPA
    // fonts, Noto Sans CJK, VL Gothic).
    QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo"),
                           QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                           QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}
