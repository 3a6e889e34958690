// How the program starts: the locale, and the command line before the application object.
// The settings folder and the window on a small screen have their own files.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QSlider>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QDropEvent>
#include <QTest>
#include <QTextLayout>
#include <atomic>
#include <thread>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "file_names.h"
#include "io/atomic_file.h"
#include "records/ban_file.h"
#include "hozon_form.h"
#include "main_window.h"
#include "open_form.h"
#include "io/paths.h"
#include "shogi/position_text.h"
#include "print_dialog.h"
#include "prompts.h"
#include "scripted_prompts.h"
#include "start_arguments.h"
#include "tactile/tenzu_file.h"
#include "vorn_version.h"

#ifndef _WIN32
TEST(StartUp, TheSessionsLocaleStaysWhereNoJapaneseOneIsInstalled) {
    // As the program starts: its locale set up before the application object, then the C
    // library's from the environment, as the application object does. The character set stays
    // UTF-8 whatever the system has installed.
    struct Case {
        const char* all;
        const char* lang;
        const char* time;
    };
    for (const Case& c : {Case{"C.UTF-8", nullptr, nullptr}, Case{nullptr, "C.UTF-8", nullptr},
                          Case{nullptr, "C.UTF-8", "ja_JP.UTF-8"}, Case{"C.UTF-8", "C", "en_US.UTF-8"}}) {
        const pid_t child = fork();
        if (child == 0) {
            for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE", "LC_TIME", "LC_MESSAGES"}) unsetenv(name);
            if (c.all) setenv("LC_ALL", c.all, 1);
            if (c.lang) setenv("LANG", c.lang, 1);
            if (c.time) setenv("LC_TIME", c.time, 1);
            const bool japaneseInstalled = newlocale(LC_TIME_MASK, "ja_JP.UTF-8", locale_t(nullptr)) != nullptr;
            if (c.time && !japaneseInstalled) _exit(0);  // the user's own choice of a missing locale: not ours
            UseJapaneseDates();
            if (!setlocale(LC_ALL, "")) _exit(2);
            _exit(std::string(nl_langinfo(CODESET)) == "UTF-8" ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-") << " status " << status;
    }
}
#endif

TEST(StartArguments, VersionAndHelpAreAnsweredAndAFileOpens) {
    // Before the application object: --version and --help, wherever they stand before "--".
    struct Terminal {
        std::vector<const char*> argv;
        const char* answer;  // the start of it; nullptr: start the program
    } answers[] = {
        {{"vorn", "--version"}, "vorn " VORN_VERSION " (" VORN_RELEASE_DATE ")\n"},
        {{"vorn", "--help"}, "使い方: vorn [ファイル]\n"},
        {{"vorn", "-h"}, "使い方: vorn [ファイル]\n"},
        {{"vorn", "-platform", "offscreen", "--version"}, "vorn "},
        {{"vorn", "/home/a/q001.kif"}, nullptr},
        {{"vorn", "--", "--version"}, nullptr},
        {{"vorn"}, nullptr},
    };
    for (const Terminal& t : answers) {
        const auto answer = TerminalAnswer(static_cast<int>(t.argv.size()), t.argv.data());
        ASSERT_EQ(answer.has_value(), t.answer != nullptr) << t.argv.back();
        if (t.answer) {
            EXPECT_EQ(answer->rfind(t.answer, 0), 0u) << *answer;
        }
    }
    // What Qt has left: the file of "Open with" (%f), or an unknown option.
    struct Start {
        QStringList arguments;
        QString file, error;
    } starts[] = {
        {{"vorn", "/home/a/将棋/q001.kif"}, "/home/a/将棋/q001.kif", {}},
        {{"vorn", "-"}, "-", {}},
        {{"vorn", "--", "-q001.kif"}, "-q001.kif", {}},
        {{"vorn"}, {}, {}},
        {{"vorn", "--versoin"}, {}, "vorn: 不明なオプションです: --versoin"},
        {{"vorn", "-x", "q001.kif"}, {}, "vorn: 不明なオプションです: -x"},
    };
    for (const Start& s : starts) {
        const StartArguments parsed = ParseStartArguments(s.arguments);
        EXPECT_EQ(parsed.file, s.file) << s.arguments.join(u' ').toStdString();
        EXPECT_EQ(parsed.error, s.error) << s.arguments.join(u' ').toStdString();
    }
}

#ifndef _WIN32
TEST(FileNames, TheBytesOfANameGoBackAsTheyCame) {
    // UTF-8 is read as such; every other byte is kept, one lone surrogate each, and returned.
    struct Case {
        std::string bytes;
        QString name;
    } cases[] = {
        {"/home/a/q001.kif", QStringLiteral("/home/a/q001.kif")},
        {"/home/a/将棋/問題 1.kif", QStringLiteral("/home/a/将棋/問題 1.kif")},
        {"/tmp/\xF0\x9F\x90\x89.kif", QStringLiteral("/tmp/\U0001F409.kif")},
        {"bad\xFF\xFEname.kif", QStringLiteral("bad\xDCFF\xDCFEname.kif")},
        {"\x8A\xFB\x95\x88.ki2", QStringLiteral("\xDC8A\xDCFB\xDC95\xDC88.ki2")},  // 棋譜 in Shift_JIS
        {"\xC0\xAF", QStringLiteral("\xDCC0\xDCAF")},  // an overlong "/"
        {"\xED\xA0\x80", QStringLiteral("\xDCED\xDCA0\xDC80")},  // a surrogate in UTF-8
        {"\xF4\x90\x80\x80", QStringLiteral("\xDCF4\xDC90\xDC80\xDC80")},  // past U+10FFFF
        {"a\xE5\xB0", QStringLiteral("a\xDCE5\xDCB0")},  // cut short
        {"\xE5\xB0\xE5\xB0\x86", QStringLiteral("\xDCE5\xDCB0将")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameFromBytes(c.bytes), c.name) << c.bytes;
        EXPECT_EQ(FileNameBytes(FileNameFromBytes(c.bytes)), c.bytes) << c.bytes;
    }
    // From the command line (what Qt has left of argv), and from the URL of a drop or a
    // desktop's file dialog, its bytes percent-encoded.
    const std::string name = "/tmp/bad\xFF\xFEname.kif";
    const char* const argv[] = {"vorn", name.c_str()};
    EXPECT_EQ(FileNameBytes(ParseStartArguments(StartArgumentList(2, argv)).file), name);
    EXPECT_EQ(FileNameBytes(FileNameOfUrl(QUrl::fromEncoded("file:///tmp/bad%FF%FEname.kif"))), name);
    EXPECT_EQ(FileNameOfUrl(QUrl::fromLocalFile(QStringLiteral("/home/a/将棋/問題 100%.kif"))),
              QStringLiteral("/home/a/将棋/問題 100%.kif"));
    EXPECT_EQ(FileNameOfUrl(QUrl(QStringLiteral("https://example.com/a.kif"))), QString());
}
#endif

// Qt's own classes speak Japanese: the file dialog's kinds, which Qt's Japanese catalogue lacks,
// as well as what it has.
TEST(StartUp, QtsOwnTextsAreJapanese) {
    QTemporaryDir dir;
    const QFileIconProvider icons;
#ifdef _WIN32
    EXPECT_EQ(icons.type(QFileInfo(dir.path())), QStringLiteral("ファイル フォルダ"));  // Qt names it "File Folder" there
#else
    EXPECT_EQ(icons.type(QFileInfo(dir.path())), QStringLiteral("フォルダ"));
#endif
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/"))), QStringLiteral("ドライブ"));
    const struct {
        const char *context, *source;
        QString japanese;
    } texts[] = {
        {"QAbstractFileIconProvider", "Folder", QStringLiteral("フォルダ")},
        {"QAbstractFileIconProvider", "Drive", QStringLiteral("ドライブ")},
        {"QFileDialog", "Files of type:", QStringLiteral("ファイルの種類:")},  // Qt's catalogue
        {"QFileSystemModel", "Name", QStringLiteral("名前")},
    };
    for (const auto& t : texts) EXPECT_EQ(QCoreApplication::translate(t.context, t.source), t.japanese) << t.source;
}
