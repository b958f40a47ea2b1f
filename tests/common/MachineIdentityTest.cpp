// The machine fingerprint: every field has its form on this machine, none
// needs root, and the public-IP request never leaves this host in tests.

#include "common/MachineIdentity.h"
#include "platform/SettingsStore.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslKey>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <unistd.h>

using namespace MachineIdentity;
using namespace suite::test;

namespace {

// The fields are read from the real machine and checked for form, since their values differ from
// host to host; the functions that compose them are checked separately with fixed input. The form
// test is also run as a child process under another user when the tests run as root. The
// public-address tests talk to servers on the loopback address in this same process, so
// publicIpFrom has to keep Qt's events running while it waits, or the TLS server here could not
// answer.
bool matches(const char* pattern, const QString& text)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

const char* kGuid = "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$";

} // namespace

TEST(MachineIdentity, FieldForms)
{
    const QString cpu = GetCpuIdText();
    // The second field is a digit from 0 to 3 that says which of the two ids are present; the
    // Composition test shows how it comes about.
    EXPECT_TRUE(matches("^[1-9][0-9]*\\|[0-3]\\|[^|]*\\|[^|]*$", cpu)) << cpu.toStdString();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(IsCpuIdAvailable());
    // On x86 a 2 is expected: no serial, just four groups of eight hex digits, and a vendor text
    // of exactly twelve letters or spaces.
    EXPECT_TRUE(matches("^[0-9]+\\|2\\|[0-9A-F]{8}(-[0-9A-F]{8}){3}\\|[A-Za-z ]{12}$", cpu)) << cpu.toStdString();
#endif
    const QString disks = GetDiskSerialText();
    EXPECT_TRUE(disks.isEmpty() || matches("^[1-9][0-9]*\\|([^#]+##)+$", disks)) << disks.toStdString();

    const QString macs = GetAdapterMACs();
    EXPECT_TRUE(macs.isEmpty() || matches("^([0-9A-F]{2}(-[0-9A-F]{2})*)(;[0-9A-F]{2}(-[0-9A-F]{2})*)*$", macs)
                || matches("^([0-9A-F]{2}(:[0-9A-F]{2}){5})(;[0-9A-F]{2}(:[0-9A-F]{2}){5})*$", macs))
        << macs.toStdString();
    const QString ips = GetAdapterIPs();
    EXPECT_TRUE(ips.isEmpty() || matches("^\\d+\\.\\d+\\.\\d+\\.\\d+(;\\d+\\.\\d+\\.\\d+\\.\\d+)*$", ips))
        << ips.toStdString();
    for (const QString& ip : GetLocalIPList())
        EXPECT_TRUE(matches("^\\d+\\.\\d+\\.\\d+\\.\\d+$", ip)) << ip.toStdString();
    const QString arp = GetMacAddressList();
    EXPECT_TRUE(arp.isEmpty() || matches("^[0-9A-F]{2}(:[0-9A-F]{2}){5}(;[0-9A-F]{2}(:[0-9A-F]{2}){5})*$", arp))
        << arp.toStdString();

    EXPECT_EQ(GetWinVerName(), QStringLiteral("WinNone"));
    const QString board = GetBoardUUID();
    EXPECT_TRUE(matches(kGuid, board)) << board.toStdString();
    EXPECT_EQ(board, board.toUpper());
    // Unlike the board value, this one may have lower-case letters, the form that machineIdToGuid
    // gives.
    const QString machine = GetMachineGuid();
    EXPECT_TRUE(matches(kGuid, machine)) << machine.toStdString();
}

TEST(MachineIdentity, NoValueNeedsRoot)
{
    // Changing to another user takes root; without root, FieldForms itself already runs as an
    // ordinary user.
    if (geteuid() != 0)
        GTEST_SKIP() << "already running without root";
    SUITE_REQUIRE_TOOL("setpriv");
    ScratchDir home;
    // The other user needs to write and enter here, because the folder becomes its home,
    // configuration, runtime and temp folder.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString unreachable = suite::test::letOtherUserReach(home.path());
    if (!unreachable.isEmpty())
        GTEST_SKIP() << "the test program cannot run as nobody here: " << unreachable.toStdString();
    // This program, staged where nobody reaches it: the build may sit in a
    // folder only its owner enters.
    const QString program = suite::test::stageForOtherUser(QCoreApplication::applicationFilePath(), home.path());
    ASSERT_FALSE(program.isEmpty());
    // The same checks as an ordinary user (nobody).
    QStringList command = suite::test::asOtherUser();
    // The filter names FieldForms alone, so the child does not start this test again.
    command << "env" << "HOME=" + home.path() << "XDG_CONFIG_HOME=" + home.path() << "XDG_RUNTIME_DIR=" + home.path()
            << "TMPDIR=" + home.path() << "QT_QPA_PLATFORM=offscreen" << program
            << "--gtest_filter=MachineIdentity.FieldForms";
    const ToolResult r = runTool(command.takeFirst(), command, {}, suite::test::kPatienceMs, home.path());
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // A filter that matches no test can also exit with 0, so the count is checked too.
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}

TEST(MachineIdentity, Composition)
{
    const QString serial = "0000-0000-0000-0000-0000-0000";
    // The digit is a sum: 1 for a serial and 2 for the signature, with all-zero text counting as
    // absent. Both together give 3 and are joined by ##; "1234" with a zero signature gives 1.
    EXPECT_EQ(cpuIdTextFrom(8, serial, "00A00F11-00080800-7ED8320B-178BFBFF", "AuthenticAMD"),
              "8|2|00A00F11-00080800-7ED8320B-178BFBFF|AuthenticAMD");
    EXPECT_EQ(cpuIdTextFrom(4, serial, "", "GenuineIntel"), "4|0||GenuineIntel");
    EXPECT_EQ(cpuIdTextFrom(2, "0000-0000-0000-0000-0001-0002", "00000001-0-0-0", "X"),
              "2|3|0000-0000-0000-0000-0001-0002##00000001-0-0-0|X");
    EXPECT_EQ(cpuIdTextFrom(2, "1234", "0000-0000", "X"), "2|1|1234|X");

    // Empty serials are neither listed nor counted; with none left the result is empty, not "0|".
    EXPECT_EQ(diskSerialTextFrom({"", "S3Z1NB0K"}), "1|S3Z1NB0K##");
    EXPECT_EQ(diskSerialTextFrom({"A1", " B2 "}), "2|A1##B2##");
    EXPECT_EQ(diskSerialTextFrom({"", ""}), "");
    EXPECT_EQ(diskSerialTextFrom({}), "");

    // The line break is dropped, letters are lowered and hyphens are set after 8, 12, 16 and 20
    // digits.
    EXPECT_EQ(machineIdToGuid("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4");
    EXPECT_EQ(machineIdToGuid(""), "");
    EXPECT_EQ(machineIdToGuid("xyz"), "");
    EXPECT_EQ(winVerName(TWinVer::Win7), "Win7");
    EXPECT_EQ(winVerName(TWinVer::WinServer2008R2), "WinServer2008R2");
}

TEST(MachineIdentity, PublicIpStaysLocalAndSafe)
{
    ScratchDir dir;
    // currentUser is shared by the whole process, so it is pointed at a scratch file and set back
    // further down.
    platform::SettingsStore::overrideCurrentUserPath(dir.file("registry.ini"));
    EXPECT_EQ(GetPublicIP(), QString()) << "no service set: nothing is asked";

    // Nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    platform::SettingsStore::currentUser().writeString(kIdentitySettingsPath, "PublicIpService",
                                                       QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    EXPECT_EQ(GetPublicIP(), QString());
    platform::SettingsStore::overrideCurrentUserPath(QString());

    // Plain HTTP is never asked.
    EXPECT_EQ(publicIpFrom("http://127.0.0.1:1"), QString());
    EXPECT_EQ(publicIpFrom("not a url"), QString());

    // A server that takes the connection and never answers: the time-outs end it.
    QTcpServer silent;
    // The system completes the TCP connection from the listen queue, so the client gets stuck in
    // the TLS handshake, not in connecting.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    EXPECT_EQ(publicIpFrom(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()), 300, 300), QString());
}

TEST(MachineIdentity, PublicIpChecksTheCertificate)
{
    SUITE_REQUIRE_TOOL("openssl");
    if (!QSslSocket::supportsSsl())
        SUITE_MISSING_PIECE("Qt has no TLS backend (its OpenSSL plugin)");
    ScratchDir dir;
    const ToolResult gen = runTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                               "-subj", "/CN=127.0.0.1", "-keyout", dir.file("k.pem"),
                                               "-out", dir.file("c.pem")});
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readFile(dir.file("c.pem"))));
    conf.setPrivateKey(QSslKey(readFile(dir.file("k.pem")), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(conf);
    // Tells a refused certificate from a connection that never came about; both return an empty
    // address.
    bool handshakeSeen = false;
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&](QSslSocket*) { handshakeSeen = true; });
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        // The server's address is never null, so the loop ends by the break once no connection is
        // waiting.
        while (QTcpServer* s = &server) {
            auto* sock = qobject_cast<QSslSocket*>(s->nextPendingConnection());
            if (!sock)
                break;
            QObject::connect(sock, &QSslSocket::readyRead, sock, [sock] {
                sock->readAll();
                // A complete answer: the body is 9 + 11 + 1 = 21 bytes, as Content-Length says. If
                // the certificate were accepted, an address would be there to return, so an empty
                // result points to the refusal.
                sock->write("HTTP/1.1 200 OK\r\nContent-Length: 21\r\nConnection: close\r\n\r\nYour IP: 203.0.113.7\n");
                sock->disconnectFromHost();
            });
        }
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A self-signed certificate is refused: no address comes back.
    EXPECT_EQ(publicIpFrom(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort())), QString());
    EXPECT_TRUE(handshakeSeen) << "the request did reach the server";
}
