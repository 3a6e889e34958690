// Where the settings and the clipboard file live: beside the program, or in the user's folder
// made on the way, and what the window says once when neither can be had.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "main_window.h"
#include "print_service.h"
#include "scripted_prompts.h"

TEST(SettingsFolder, BesideTheProgramUnlessItTakesNoFileOrIsInstalled) {
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("user/VORN"));
    // A folder that takes files: the program's own.
    const QString unpacked = root.filePath(QStringLiteral("VORN ツール"));
    QDir().mkpath(unpacked);
    EXPECT_EQ(SettingsFolder(unpacked, user), unpacked);
    EXPECT_EQ(QDir(unpacked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    // One that cannot hold a file (here a file stands where the folder would be), and one
    // that is gone: the user's folder, made on the way.
    const QString notAFolder = root.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    EXPECT_EQ(SettingsFolder(notAFolder, user), user);
    EXPECT_TRUE(QFileInfo(user).isDir());
    EXPECT_EQ(SettingsFolder(root.filePath(QStringLiteral("gone")), user), user);
    EXPECT_EQ(SettingsFolder(QString(), user), user);
    // An installed copy: its metadata in ../share.
    QDir().mkpath(root.filePath(QStringLiteral("usr/share/metainfo")));
    QDir().mkpath(root.filePath(QStringLiteral("usr/bin")));
    QFile(root.filePath(QStringLiteral("usr/share/metainfo/io.github.vorn.Vorn.metainfo.xml"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(SettingsFolder(root.filePath(QStringLiteral("usr/bin")), user), user);
    // One the Windows installer put there: its uninstaller beside the program, in a folder that
    // takes files (a per-user install, or Program Files under wine).
    const QString setUp = root.filePath(QStringLiteral("Programs/VORN"));
    QDir().mkpath(setUp);
    QFile(setUp + QStringLiteral("/uninstall.exe")).open(QIODevice::WriteOnly);
    EXPECT_EQ(SettingsFolder(setUp, user), user);
    EXPECT_EQ(QDir(setUp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"uninstall.exe"});
#ifdef _WIN32
    // The default user folder on Windows.
    const QString appData = root.filePath(QStringLiteral("AppData/Roaming"));
    qputenv("APPDATA", QDir::toNativeSeparators(appData).toLocal8Bit());
    EXPECT_EQ(SettingsFolder(notAFolder), appData + QStringLiteral("/VORN"));
    qunsetenv("APPDATA");
#endif
}

#ifndef _WIN32
TEST(SettingsFolder, OneThatCannotBeMadeSaysWhereAndWhy) {
    QTemporaryDir root;
    const QString plain = root.filePath(QStringLiteral("plain-file"));  // a file where a folder would go
    QFile(plain).open(QIODevice::WriteOnly);
    const QString locked = root.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root_user = geteuid() == 0;  // root writes into a read-only folder: sysfs refuses it
    const QString denied = root_user ? QStringLiteral("/sys/vorn-settings-test") : locked;
    struct Case {
        QString user;
        QStringList reasons;  // one of them
    } cases[] = {
        {plain + QStringLiteral("/.config/vorn"), {QStringLiteral("途中の名前がフォルダではありません")}},
        {denied + QStringLiteral("/.config/vorn"),
         {QStringLiteral("アクセスが拒否されました（書き込みの許可がありません）"),
          QStringLiteral("読み取り専用のファイルシステムです")}},
    };
    for (const Case& c : cases) {
        const SettingsPlace place = FindSettingsFolder(root.filePath(QStringLiteral("gone")), c.user);
        EXPECT_EQ(place.folder, c.user);
        bool named = false;
        for (const QString& reason : c.reasons) named = named || place.problem == c.user + QStringLiteral(": ") + reason;
        EXPECT_TRUE(named) << place.problem.toStdString();
        EXPECT_FALSE(place.problem.contains(QStringLiteral("見つかりません"))) << place.problem.toStdString();
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Without HOME: the account's home folder, never the root folder's "//.config".
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    const QString withoutHome = UserSettingsFolder();
    qputenv("HOME", root.path().toUtf8());
    const QString withHome = UserSettingsFolder();
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
    const QString withXdg = UserSettingsFolder();
    for (const auto& [name, value] : {std::pair{"HOME", home}, std::pair{"XDG_CONFIG_HOME", config}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    EXPECT_EQ(withoutHome, QFile::decodeName(getpwuid(getuid())->pw_dir) + QStringLiteral("/.config/vorn"));
    EXPECT_FALSE(withoutHome.startsWith(QStringLiteral("//")));
    EXPECT_EQ(withHome, root.filePath(QStringLiteral(".config/vorn")));
    EXPECT_EQ(withXdg, root.filePath(QStringLiteral("xdg/vorn")));
}
#endif

TEST(SettingsFolder, NoUsableFolderIsSaidOnceAtStartUpAndNotAtExit) {
    QTemporaryDir root;
    const QString plain = root.filePath(QStringLiteral("plain-file"));
    QFile(plain).open(QIODevice::WriteOnly);
    const SettingsPlace cannotBeMade = FindSettingsFolder(QString(), plain + QStringLiteral("/vorn"));
    const SettingsPlace noHome{QString(), QStringLiteral("ホームフォルダが分かりません")};
    for (const SettingsPlace& place : {cannotBeMade, noHome}) {
        ScriptedPrompts prompts;
        auto form = std::make_unique<MainWindow>(&prompts, nullptr, place);
        form->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(prompts.warnings.size(), 1);
        EXPECT_EQ(prompts.warnings[0],
                  QStringLiteral("設定を保存するフォルダを作れません。設定は保存されません。\n") + place.problem);
        // A change of settings in this run, then the window closes: no second message.
        form->printService()->store().settings().serial.baud = 14400;
        form->close();
        EXPECT_EQ(prompts.warnings.size(), 1);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("plain-file")});
    }
    // A usable folder: nothing is said.
    ScriptedPrompts prompts;
    MainWindow form(&prompts, nullptr, FindSettingsFolder(QString(), root.filePath(QStringLiteral("user/vorn"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.warnings.isEmpty());
}
