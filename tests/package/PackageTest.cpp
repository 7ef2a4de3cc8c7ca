// The Debian package as a user gets it: its files and dependencies, the
// program unpacked from it (on the command line, and typed at on the test's
// X server), its installation, upgrade, removal and purge by dpkg in a
// throw-away root, and its maintainer scripts on the key helper's socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "settings/Settings.h"
#include "tests/support/ProgramDriver.h"

namespace clackwise::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

const QString Deb = QStringLiteral(CLACKWISE_DEB);
const QString Socket = QStringLiteral("clackwise-keyhelper.socket");

struct TRun {
    int Code = -1;  // -1: did not end by itself
    std::string Out;
    std::string Err;
};

TRun Execute(const QString& Program, const QStringList& Args,
             const TEnv& Env = ProgramEnvironment(CurrentDisplay())) {
    TChild P(Argv(Program, Args), {.Env = Env, .CaptureStdout = true, .CaptureStderr = true});
    TRun Result;
    Result.Code = P.Wait(60s).value_or(-1);
    Result.Out = P.ReadAll(1s);
    Result.Err = P.Stderr();
    return Result;
}

QString Field(const QString& Name) {
    return QString::fromStdString(
               Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), Deb, Name}).Out)
        .trimmed();
}

// The package names of a Depends line, alternatives included.
std::set<std::string> PackageNames(const QString& Depends) {
    std::set<std::string> Names;
    for (const QString& Entry : Depends.split(QLatin1Char(',')))
        for (const QString& Alternative : Entry.split(QLatin1Char('|')))
            Names.insert(Alternative.trimmed().section(QLatin1Char(' '), 0, 0).toStdString());
    return Names;
}

// For each shared library name, which packages of this machine hold a file
// of that name.
std::map<QString, std::set<std::string>> PackagesHolding(const std::set<QString>& Sonames) {
    QStringList Patterns{QStringLiteral("-S")};
    for (const QString& Soname : Sonames) Patterns << "*/" + Soname;
    std::map<QString, std::set<std::string>> Holders;
    const TRun Query = Execute(QStringLiteral("dpkg-query"), Patterns);
    for (const QString& Line : QString::fromStdString(Query.Out).split(QLatin1Char('\n'))) {
        // "libxcb1:amd64: /usr/lib/x86_64-linux-gnu/libxcb.so.1"
        const qsizetype Colon = Line.indexOf(QStringLiteral(": /"));
        if (Colon < 0) continue;
        std::set<std::string>& Packages = Holders[QFileInfo(Line.mid(Colon + 2)).fileName()];
        for (const QString& Package : Line.left(Colon).split(QLatin1Char(',')))
            Packages.insert(Package.trimmed().section(QLatin1Char(':'), 0, 0).toStdString());
    }
    return Holders;
}

// The PATH with the sbin folders after it: dpkg wants ldconfig and
// start-stop-daemon on it, and an ordinary user's PATH has no sbin.
std::string PathWithSbin() {
    const char* Own = std::getenv("PATH");
    std::string Path = Own && *Own ? Own : "/usr/bin:/bin";
    for (const std::string Dir : {"/usr/local/sbin", "/usr/sbin", "/sbin"})
        if ((":" + Path + ":").find(":" + Dir + ":") == std::string::npos) Path += ":" + Dir;
    return Path;
}

// dpkg on a root of its own: as root it needs nothing else, otherwise it runs
// under fakeroot. The maintainer scripts run outside a chroot with DPKG_ROOT
// set, as they do when a system is bootstrapped.
TRun Dpkg(const QString& Root, QStringList Args) {
    TEnv Env = ProgramEnvironment(CurrentDisplay());
    Env["PATH"] = PathWithSbin();
    Args.prepend(QStringLiteral("--force-script-chrootless"));
    Args.prepend(QStringLiteral("--root=") + Root);
    if (geteuid() == 0) return Execute(QStringLiteral("dpkg"), Args, Env);
    Args.prepend(QStringLiteral("--force-not-root"));
    Args.prepend(QStringLiteral("dpkg"));
    return Execute(QStringLiteral("fakeroot"), Args, Env);
}

QString InstalledStatus(const QString& Root) {
    return QString::fromStdString(
        Execute(QStringLiteral("dpkg-query"),
                {QStringLiteral("--admindir=") + Root + "/var/lib/dpkg", QStringLiteral("-W"),
                 QStringLiteral("-f=${Status}"), QStringLiteral("clackwise")})
            .Out);
}

// Every file, link and folder below Root, as relative paths.
std::set<std::string> Tree(const QString& Root) {
    std::set<std::string> Paths;
    QDirIterator It(Root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) Paths.insert(QDir(Root).relativeFilePath(It.next()).toStdString());
    return Paths;
}

bool HasUnit(const QString& Root, const QString& Unit) {
    return QFileInfo::exists(Root + "/lib/systemd/system/" + Unit) ||
           QFileInfo::exists(Root + "/usr/lib/systemd/system/" + Unit);
}

class PackageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Unpacked = std::make_unique<QTemporaryDir>();
        const TRun Unpack =
            Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Unpacked->path()});
        ASSERT_EQ(Unpack.Code, 0) << "no package " << Deb.toStdString()
                                  << " (made by `make deb`): " << Unpack.Err;
    }
    static void TearDownTestSuite() { Unpacked.reset(); }
    static QString UnpackedProgram() { return Unpacked->path() + "/usr/bin/clackwise"; }

    static std::unique_ptr<QTemporaryDir> Unpacked;
};

std::unique_ptr<QTemporaryDir> PackageTest::Unpacked;

TEST_F(PackageTest, HoldsTheInstalledFilesOwnedByRoot) {
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("clackwise"));
    EXPECT_EQ(Field(QStringLiteral("Version")), QStringLiteral(CLACKWISE_VERSION));

    // Mode, owner and link target of every entry but the folders.
    const std::map<std::string, std::string> Expected = {
        {"usr/bin/clackwise", "lrwxrwxrwx root/root -> ../libexec/clackwise/clackwise"},
        {"usr/lib/systemd/system/clackwise-keyhelper.service", "-rw-r--r-- root/root"},
        {"usr/lib/systemd/system/clackwise-keyhelper.socket", "-rw-r--r-- root/root"},
        {"usr/libexec/clackwise/clackwise", "-rwxr-xr-x root/root"},
        {"usr/libexec/clackwise/clackwise-keyhelper", "-rwxr-xr-x root/root"},
        {"usr/libexec/clackwise/libplonqkhlib.so", "-rw-r--r-- root/root"},
        {"usr/share/applications/clackwise.desktop", "-rw-r--r-- root/root"},
        {"usr/share/doc/clackwise/README.md", "-rw-r--r-- root/root"},
        {"usr/share/doc/clackwise/changelog.gz", "-rw-r--r-- root/root"},
        {"usr/share/doc/clackwise/copyright", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/16x16/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/32x32/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/48x48/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/64x64/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/128x128/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/256x256/apps/clackwise.png", "-rw-r--r-- root/root"},
        {"usr/share/icons/hicolor/scalable/apps/clackwise.svg", "-rw-r--r-- root/root"},
        {"usr/share/man/man1/clackwise.1.gz", "-rw-r--r-- root/root"},
        {"usr/share/metainfo/org.example.Clackwise.metainfo.xml", "-rw-r--r-- root/root"},
    };
    std::map<std::string, std::string> Files;
    const TRun List = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), Deb});
    ASSERT_EQ(List.Code, 0) << List.Err;
    for (const QString& Line :
         QString::fromStdString(List.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList Parts = Line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(Parts.size(), 6) << Line.toStdString();
        const std::string Path = Parts[5].mid(2).toStdString();  // without "./"
        std::string What = (Parts[0] + " " + Parts[1]).toStdString();
        if (Parts.size() == 8) What += " -> " + Parts[7].toStdString();
        if (Parts[0].startsWith(QLatin1Char('d')))
            EXPECT_EQ(What, "drwxr-xr-x root/root") << Path;
        else if (Path.starts_with("usr/share/doc/clackwise/docs/"))
            EXPECT_EQ(What, "-rw-r--r-- root/root") << Path;  // its links are checked below
        else
            Files[Path] = What;
    }
    EXPECT_EQ(Files, Expected);

    // The changelog's newest entry is this version.
    const QString Changelog = Unpacked->filePath(QStringLiteral("changelog"));
    ASSERT_EQ(Execute(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$0\" > \"$1\""),
                       Unpacked->path() + "/usr/share/doc/clackwise/changelog.gz", Changelog})
                  .Code,
              0);
    EXPECT_EQ(
        Execute(QStringLiteral("dpkg-parsechangelog"),
                {QStringLiteral("-l"), Changelog, QStringLiteral("-S"), QStringLiteral("Version")})
            .Out,
        CLACKWISE_VERSION "\n");
    QFile::remove(Changelog);
}

TEST_F(PackageTest, EveryPictureAndPageTheInstalledReadmeLinksIsShipped) {
    const QString DocDir = Unpacked->path() + "/usr/share/doc/clackwise/";
    QFile Readme(DocDir + "README.md");
    ASSERT_TRUE(Readme.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Readme.readAll());
    // Markdown links and pictures: ](target), where the target is no address.
    static const QRegularExpression Link(QStringLiteral(R"(\]\(([^)#\s]+)[^)]*\))"));
    int Local = 0;
    for (auto It = Link.globalMatch(Text); It.hasNext();) {
        const QString Target = It.next().captured(1);
        if (Target.contains(QStringLiteral("://"))) continue;
        ++Local;
        EXPECT_TRUE(QFileInfo(DocDir + Target).isFile()) << Target.toStdString();
    }
    EXPECT_GT(Local, 0) << "the README links no picture or page";
}

TEST_F(PackageTest, DependsOnThePackagesOfTheLinkedLibrariesAndNothingElse) {
    const QString Depends = Field(QStringLiteral("Depends"));
    const std::set<std::string> Named = PackageNames(Depends);

    // The libraries the binaries link, the one loaded at run time and the key
    // helper included.
    std::map<QString, std::set<QString>> Linked;  // library -> binaries
    for (const char* Binary : {"clackwise", "libplonqkhlib.so", "clackwise-keyhelper"}) {
        const TRun Dynamic = Execute(QStringLiteral("readelf"),
                                     {QStringLiteral("-d"), QStringLiteral("--wide"),
                                      Unpacked->path() + "/usr/libexec/clackwise/" + Binary});
        ASSERT_EQ(Dynamic.Code, 0) << Dynamic.Err;
        for (const QString& Line : QString::fromStdString(Dynamic.Out).split(QLatin1Char('\n')))
            if (Line.contains(QStringLiteral("(NEEDED)")))
                Linked[Line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0)].insert(
                    QString::fromLatin1(Binary));
    }
    ASSERT_GT(Linked.size(), 5u);
    std::set<QString> Sonames;
    for (const auto& [Soname, Binaries] : Linked) Sonames.insert(Soname);
    const std::map<QString, std::set<std::string>> Holding = PackagesHolding(Sonames);

    std::set<std::string> Holders;
    for (const auto& [Soname, Binaries] : Linked) {
        const auto Packages = Holding.find(Soname);
        ASSERT_NE(Packages, Holding.end()) << "no package holds " << Soname.toStdString();
        bool Covered = false;
        for (const std::string& Package : Packages->second) {
            Holders.insert(Package);
            Covered = Covered || Named.count(Package) == 1;
        }
        EXPECT_TRUE(Covered)
            << QStringList(Binaries.begin(), Binaries.end()).join(' ').toStdString() << " link "
            << Soname.toStdString()
            << ", and no package holding it is in: " << Depends.toStdString();
    }
    for (const std::string& Package : Named)
        EXPECT_EQ(Holders.count(Package), 1u) << Package << " holds no library the binaries link";
    // Versions come from the libraries' symbol files, so shlibdeps ran.
    EXPECT_THAT(Depends.toStdString(), HasSubstr("libc6 (>= "));
    EXPECT_THAT(Depends.toStdString(), HasSubstr("libqt6widgets6 (>= "));
}

// What a software centre and a menu read: the AppStream listing and the
// desktop entry as installed, each through its own validator (no warnings,
// not even notes; the listing's screenshots are addresses, not fetched
// here), and the installed tree as AppStream's tools read it. The listing's
// newest release is this version, and what it provides is in the package.
TEST_F(PackageTest, TheSoftwareCentreListingAndTheDesktopEntryPassTheirValidators) {
    const QString Root = Unpacked->path();
    const QString Listing = Root + "/usr/share/metainfo/org.example.Clackwise.metainfo.xml";
    const TRun Desktop = Execute(QStringLiteral("desktop-file-validate"),
                                 {Root + "/usr/share/applications/clackwise.desktop"});
    EXPECT_EQ(Desktop.Code, 0) << Desktop.Out << Desktop.Err;
    EXPECT_EQ(Desktop.Out + Desktop.Err, "");
    const TRun Validate =
        Execute(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"),
                 QStringLiteral("--no-color"), Listing});
    EXPECT_EQ(Validate.Code, 0) << Validate.Out << Validate.Err;
    const TRun Tree = Execute(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                               QStringLiteral("--strict"), QStringLiteral("--no-color"), Root});
    EXPECT_EQ(Tree.Code, 0) << Tree.Out << Tree.Err;

    QFile File(Listing);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    // The first release is the newest.
    static const QRegularExpression Release(QStringLiteral(R"re(<release version="([^"]+)")re"));
    EXPECT_EQ(Release.match(Text).captured(1), QStringLiteral(CLACKWISE_VERSION));
    static const QRegularExpression Binary(QStringLiteral("<binary>([^<]+)</binary>"));
    const auto Provided = Binary.match(Text);
    ASSERT_TRUE(Provided.hasMatch());
    EXPECT_TRUE(QFileInfo::exists(Root + "/usr/bin/" + Provided.captured(1)));
    static const QRegularExpression Launchable(
        QStringLiteral(R"(<launchable type="desktop-id">([^<]+)</launchable>)"));
    const auto Entry = Launchable.match(Text);
    ASSERT_TRUE(Entry.hasMatch());
    EXPECT_TRUE(QFileInfo::exists(Root + "/usr/share/applications/" + Entry.captured(1)));
}

TEST_F(PackageTest, UnpackedProgramAnswersOnTheCommandLineWithoutADisplay) {
    const struct {
        const char* Option;
        int Code;
        const char* Out;  // the whole output, or a part of it
        bool Whole;
        const char* Err;
    } Cases[] = {
        {"--version", 0, "clackwise " CLACKWISE_VERSION "\n", true, ""},
        {"--help", 0, "Usage: clackwise [--help] [--version]\n", false, ""},
        {"--bogus", 2, "", true, "clackwise: unknown option '--bogus' (see clackwise --help)\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Option);
        const TRun R = Execute(UnpackedProgram(), {QString::fromLatin1(Case.Option)},
                               ProgramEnvironment(std::nullopt));
        EXPECT_EQ(R.Code, Case.Code);
        if (Case.Whole)
            EXPECT_EQ(R.Out, Case.Out);
        else
            EXPECT_THAT(R.Out, HasSubstr(Case.Out));
        EXPECT_EQ(R.Err, Case.Err);
    }
}

TEST_F(PackageTest, UnpackedProgramCountsTypingAndSavesTheMaxima) {
    QTemporaryDir Work;
    ASSERT_TRUE(Work.isValid());
    const QString Ini = Work.filePath(QStringLiteral("Clackwise.ini"));
    {
        QFile File(Ini);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Clackwise]\nZoom=3\nMax01=1\nMax10=2\nMax60=3\n");
    }
    // Through the link on the PATH, so the program must find its hook library
    // beside its real self.
    TChildProcess Program(UnpackedProgram(), {}, Work.path());
    ASSERT_TRUE(
        WaitUntil([&] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s))
        << Program.Stderr();
    EXPECT_TRUE(TypeIntoTerminalAndWaitForTheTick(
        Work.path(), QStringLiteral("the quick brown fox jumps over the lazy dog")));
    Program.Signal(SIGTERM);
    EXPECT_EQ(Program.Finish(), std::optional<int>(0)) << Program.Stderr();

    const TSettings Saved = ReadSettings(Ini.toStdString());
    EXPECT_EQ(Saved.Max60, 43) << "43 keys were typed within the minute";
    EXPECT_GT(Saved.Max10, 2);
    EXPECT_GT(Saved.Max01, 1);
    EXPECT_EQ(Saved.Zoom, 3);
}

TEST_F(PackageTest, InstallsUpgradesRemovesAndPurgesInAThrowAwayRoot) {
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    const QString Admin = Root.path() + "/var/lib/dpkg";
    for (const char* Dir : {"info", "updates", "triggers"})
        ASSERT_TRUE(QDir().mkpath(Admin + "/" + Dir));
    // The root knows this machine's packages that the package depends on, so
    // dpkg checks the Depends line against real versions.
    QStringList Query{QStringLiteral("-s")};
    for (const std::string& Name : PackageNames(Field(QStringLiteral("Depends"))))
        Query << QString::fromStdString(Name);
    {
        QFile Status(Admin + "/status");
        ASSERT_TRUE(Status.open(QIODevice::WriteOnly));
        Status.write(QByteArray::fromStdString(Execute(QStringLiteral("dpkg-query"), Query).Out));
        QFile Available(Admin + "/available");
        ASSERT_TRUE(Available.open(QIODevice::WriteOnly));
    }
    const std::set<std::string> Before = Tree(Root.path());

    const TRun Install = Dpkg(Root.path(), {QStringLiteral("--install"), Deb});
    ASSERT_EQ(Install.Code, 0) << Install.Out << Install.Err;
    EXPECT_THAT(Install.Err, Not(HasSubstr("dependency problems")));
    EXPECT_EQ(InstalledStatus(Root.path()), QStringLiteral("install ok installed"));
    const TRun Version = Execute(Root.path() + "/usr/bin/clackwise", {QStringLiteral("--version")});
    EXPECT_EQ(Version.Out, "clackwise " CLACKWISE_VERSION "\n");
    // The link names the unit's place on the real system, so it is looked at, not followed.
    EXPECT_EQ(
        QFileInfo(Root.path() + "/etc/systemd/system/sockets.target.wants/" + Socket).isSymLink(),
        HasUnit(Root.path(), Socket))
        << "the key helper's socket is enabled exactly when the package carries it";

    // Installed over itself, as an upgrade goes; then removed, then purged.
    const TRun Again = Dpkg(Root.path(), {QStringLiteral("--install"), Deb});
    ASSERT_EQ(Again.Code, 0) << Again.Out << Again.Err;
    EXPECT_EQ(InstalledStatus(Root.path()), QStringLiteral("install ok installed"));
    const TRun Remove =
        Dpkg(Root.path(), {QStringLiteral("--remove"), QStringLiteral("clackwise")});
    ASSERT_EQ(Remove.Code, 0) << Remove.Out << Remove.Err;
    EXPECT_EQ(InstalledStatus(Root.path()), QStringLiteral("deinstall ok config-files"));
    EXPECT_FALSE(QFileInfo::exists(Root.path() + "/usr"));

    const TRun Purge = Dpkg(Root.path(), {QStringLiteral("--purge"), QStringLiteral("clackwise")});
    ASSERT_EQ(Purge.Code, 0) << Purge.Out << Purge.Err;
    EXPECT_EQ(InstalledStatus(Root.path()), QString());
    std::set<std::string> Left;
    for (const std::string& Path : Tree(Root.path()))
        if (Before.count(Path) == 0 && Path.rfind("var/lib/dpkg/", 0) != 0 &&
            !QFileInfo(Root.path() + "/" + QString::fromStdString(Path)).isDir())
            Left.insert(Path);
    EXPECT_THAT(Left, IsEmpty()) << "left behind by the purge";
    EXPECT_FALSE(QFileInfo::exists(Root.path() + "/usr"));
}

// Whether or not this package carries the key helper yet, its scripts do
// what Debian's own helpers do with a socket: enabled at installation, an
// admin's "disable" kept on upgrades, masked at removal, gone at purge; the
// service is never enabled, it starts when a program connects to the socket.
TEST_F(PackageTest, MaintainerScriptsLookAfterTheKeyHelperSocket) {
    QTemporaryDir Control;
    ASSERT_TRUE(Control.isValid());
    ASSERT_EQ(
        Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), Deb, Control.path() + "/DEBIAN"})
            .Code,
        0);
    // Units may lie in /lib or /usr/lib, depending on how the package installs them.
    for (const QString& UnitDir :
         {QStringLiteral("/lib/systemd/system/"), QStringLiteral("/usr/lib/systemd/system/")}) {
        SCOPED_TRACE(UnitDir.toStdString());
        QTemporaryDir Root;
        ASSERT_TRUE(Root.isValid());
        const QString Etc = Root.path() + "/etc/systemd/system/";
        const QString Wanted = Etc + "sockets.target.wants/" + Socket;
        const auto Script = [&](const char* Name, const QStringList& Args) {
            TEnv Env = ProgramEnvironment(std::nullopt);
            Env["DPKG_ROOT"] = Root.path().toStdString();
            Env["DPKG_MAINTSCRIPT_PACKAGE"] = "clackwise";
            Env["DPKG_MAINTSCRIPT_NAME"] = Name;
            const TRun R = Execute(Control.path() + "/DEBIAN/" + Name, Args, Env);
            EXPECT_EQ(R.Code, 0) << Name << ": " << R.Err;
        };
        const auto WriteUnit = [&](const QString& Name, const QByteArray& Text) {
            QFile File(Root.path() + UnitDir + Name);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write(Text);
        };

        Script("postinst", {QStringLiteral("configure"), QString()});
        EXPECT_THAT(Tree(Root.path()), IsEmpty()) << "without the units nothing is touched";

        ASSERT_TRUE(QDir().mkpath(Root.path() + UnitDir));
        WriteUnit(Socket,
                  "[Socket]\nListenStream=/run/clackwise-keyhelper/socket\n"
                  "[Install]\nWantedBy=sockets.target\n");
        WriteUnit(QStringLiteral("clackwise-keyhelper.service"),
                  "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n");

        Script("postinst", {QStringLiteral("configure"), QString()});
        EXPECT_EQ(QFileInfo(Wanted).symLinkTarget(), UnitDir + Socket);
        EXPECT_FALSE(QFileInfo::exists(Etc + "multi-user.target.wants"));
        Script("postinst", {QStringLiteral("configure"), QStringLiteral(CLACKWISE_VERSION)});
        EXPECT_TRUE(QFileInfo(Wanted).isSymLink()) << "still enabled after an upgrade";

        // The admin disables the socket (as systemctl disable does); an upgrade keeps that.
        ASSERT_TRUE(QFile::remove(Wanted));
        Script("postinst", {QStringLiteral("configure"), QStringLiteral(CLACKWISE_VERSION)});
        EXPECT_FALSE(QFileInfo(Wanted).isSymLink());
        ASSERT_TRUE(QFile::link(UnitDir + Socket, Wanted));

        Script("prerm", {QStringLiteral("remove")});
        // dpkg removes the files between the two scripts.
        ASSERT_TRUE(QDir(Root.path() + UnitDir).removeRecursively());
        Script("postrm", {QStringLiteral("remove")});
        EXPECT_EQ(QFileInfo(Etc + Socket).symLinkTarget(), QStringLiteral("/dev/null"));

        Script("postrm", {QStringLiteral("purge")});
        std::set<std::string> Left;
        for (const std::string& Path : Tree(Root.path()))
            if (!QFileInfo(Root.path() + "/" + QString::fromStdString(Path)).isDir())
                Left.insert(Path);
        EXPECT_THAT(Left, IsEmpty()) << "links or records left after the purge";
    }
}

}  // namespace
}  // namespace clackwise::test
