#include "app/web/Tls.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/web/HttpServer.h"
#include "tests/unit/app/web/Connection.h"

namespace web {
namespace {

namespace fs = std::filesystem;
using web_tests::Connection;

constexpr char kCertificate[] = "/tmp/certificate.pem";
constexpr char kKey[] = "/tmp/key.pem";
constexpr char kSocket[] = "/tmp/tls.sock";

// One for all tests of a program, for "localhost" and 127.0.0.1.
const std::string& someIdentity()
{
    static const std::string identity = makeIdentity({"localhost", "127.0.0.1"});
    return identity;
}

std::string certificateOf(const std::string& identity)
{
    return identity.substr(0, identity.find("-----BEGIN PRIVATE KEY"));
}

std::string keyOf(const std::string& identity)
{
    return identity.substr(identity.find("-----BEGIN PRIVATE KEY"));
}

void writeFile(const std::string& path, const std::string& text)
{
    fs::remove_all(path);
    std::ofstream(path) << text;
    chmod(path.c_str(), 0600);
}

std::string whyNot(const std::string& certificate = kCertificate, const std::string& key = kKey)
{
    try
    {
        readIdentity(certificate, key);
        return "";
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

class TlsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(kCertificate, certificateOf(someIdentity()));
        writeFile(kKey, keyOf(someIdentity()));
    }
};

TEST_F(TlsTest, ACertificateAndItsKeyAreReadFromTwoFilesOrOne)
{
    const std::string identity = readIdentity(kCertificate, kKey);
    EXPECT_EQ(fingerprintOf(identity), fingerprintOf(someIdentity()));
    EXPECT_EQ(keyOf(identity), keyOf(someIdentity()));
    writeFile(kKey, someIdentity());
    EXPECT_EQ(readIdentity(kKey, kKey), someIdentity());
}

TEST_F(TlsTest, WhatIsMissingOrNoPemFileIsRefused)
{
    EXPECT_EQ(whyNot("/tmp/missing.pem"), "/tmp/missing.pem: No such file or directory");
    EXPECT_EQ(whyNot(kCertificate, "/tmp/missing.pem"), "/tmp/missing.pem: No such file or directory");
    EXPECT_EQ(whyNot("/tmp"), "/tmp is no PEM file");
    EXPECT_EQ(whyNot("/dev/zero"), "/dev/zero is no PEM file");
    EXPECT_EQ(whyNot(kKey).rfind("/tmp/key.pem holds no certificate: ", 0), 0u);
    EXPECT_EQ(whyNot(kCertificate, kCertificate)
                  .rfind("/tmp/certificate.pem holds no key that can be read without a password: ", 0),
              0u);
    writeFile(kCertificate, "");
    EXPECT_EQ(whyNot().rfind("/tmp/certificate.pem holds no certificate: ", 0), 0u);
    writeFile(kCertificate, certificateOf(someIdentity()).substr(0, 100));
    EXPECT_EQ(whyNot().rfind("/tmp/certificate.pem holds no certificate: ", 0), 0u);
}

TEST_F(TlsTest, AKeyOfAnotherCertificateIsRefused)
{
    writeFile(kKey, keyOf(makeIdentity({"localhost"})));
    EXPECT_EQ(whyNot().rfind("/tmp/certificate.pem and /tmp/key.pem do not belong together: ", 0), 0u) << whyNot();
}

TEST_F(TlsTest, AKeyThatOthersMayReadOrReplaceIsRefused)
{
    for (const mode_t mode : {0604, 0602, 0620})
    {
        ASSERT_EQ(chmod(kKey, mode), 0);
        EXPECT_EQ(whyNot(),
                  "/tmp/key.pem holds a key that others may read or replace; take that right away (chmod 600)")
            << std::oct << mode;
    }
    ASSERT_EQ(chmod(kKey, 0640), 0);  // for a group whose only purpose it is
    EXPECT_EQ(whyNot(), "");
    ASSERT_EQ(chmod(kCertificate, 0644), 0);
    EXPECT_EQ(whyNot(), "");
    if (chown(kKey, 1, static_cast<gid_t>(-1)) == 0 && geteuid() != 1)  // as root, where there are other users
    {
        EXPECT_EQ(whyNot(), "/tmp/key.pem belongs to another user (1)");
    }
}

TEST_F(TlsTest, AnUnreadableKeyIsRefused)
{
    ASSERT_EQ(chmod(kKey, 0), 0);
    if (geteuid() != 0)  // root reads everything
    {
        EXPECT_EQ(whyNot(), "/tmp/key.pem: Permission denied");
    }
    ASSERT_EQ(chmod(kKey, 0600), 0);
    EXPECT_EQ(whyNot(), "");
}

TEST_F(TlsTest, AFingerprintIsThirtyTwoBytesAndOfTheCertificateAlone)
{
    const std::string fingerprint = fingerprintOf(someIdentity());
    EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_EQ(fingerprint[2], ':');
    EXPECT_EQ(fingerprintOf(certificateOf(someIdentity())), fingerprint);
    EXPECT_NE(fingerprintOf(makeIdentity({"localhost"})), fingerprint);
}

TEST_F(TlsTest, ACertificateTellsItsTimeAndItsAddresses)
{
    constexpr std::time_t kDay = 24 * 60 * 60;
    const std::time_t now = std::time(nullptr);
    EXPECT_FALSE(isOver(someIdentity()));
    EXPECT_TRUE(isOver(someIdentity(), now + 3651 * kDay));
    EXPECT_TRUE(isOver(someIdentity(), now - 2 * kDay));
    EXPECT_TRUE(isFor(someIdentity(), "127.0.0.1"));
    EXPECT_FALSE(isFor(someIdentity(), "127.0.0.2"));
    EXPECT_FALSE(isFor(someIdentity(), "::1"));
    EXPECT_TRUE(isFor(makeIdentity({"::1"}), "::1"));
}

// ---- a server with TLS ------------------------------------------------------------------------------------------

class Greeting : public Handler
{
public:
    Lane lane(const Request&) override { return Lane::read; }
    Response answer(const Request& request) override
    {
        ++calls_;
        return {200, "text/plain", request.peer.local ? "local" : "from " + request.peer.address};
    }

    std::atomic<int> calls_{0};
};

// A client that speaks what the priorities say, and trusts the identity's certificate for this name.
class TlsClient
{
public:
    TlsClient(int port, const char* priorities, const std::string& identity, const char* name = "localhost")
        : connection_(Connection::toPort(port))
    {
        gnutls_init(&session_, GNUTLS_CLIENT);
        gnutls_certificate_allocate_credentials(&credentials_);
        const std::string certificate = certificateOf(identity);
        const gnutls_datum_t text = {reinterpret_cast<unsigned char*>(const_cast<char*>(certificate.data())),
                                     static_cast<unsigned>(certificate.size())};
        gnutls_certificate_set_x509_trust_mem(credentials_, &text, GNUTLS_X509_FMT_PEM);
        EXPECT_EQ(gnutls_priority_set_direct(session_, priorities, nullptr), 0);
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_);
        gnutls_session_set_verify_cert(session_, name, 0);
        gnutls_transport_set_int(session_, connection_.descriptor());
        gnutls_handshake_set_timeout(session_, web_tests::kPatience);
        do
        {
            result_ = gnutls_handshake(session_);
        }
        while (result_ < 0 && gnutls_error_is_fatal(result_) == 0);
    }
    ~TlsClient()
    {
        gnutls_deinit(session_);
        gnutls_certificate_free_credentials(credentials_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool isThrough() const { return result_ == 0; }
    // And not by the client itself, before it said anything.
    bool isEndedByServer() const
    {
        return result_ == GNUTLS_E_FATAL_ALERT_RECEIVED || result_ == GNUTLS_E_PREMATURE_TERMINATION ||
               result_ == GNUTLS_E_PULL_ERROR;
    }
    gnutls_protocol_t version() const { return gnutls_protocol_get_version(session_); }

    std::string ask(const std::string& request)
    {
        gnutls_record_send(session_, request.data(), request.size());
        std::string answer;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = gnutls_record_recv(session_, buffer, sizeof buffer)) > 0 || count == GNUTLS_E_AGAIN ||
               count == GNUTLS_E_INTERRUPTED)
        {
            answer.append(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
        }
        return answer;
    }

private:
    Connection connection_;
    gnutls_session_t session_ = nullptr;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    int result_ = -1;
};

constexpr char kGet[] = "GET / HTTP/1.1\r\nHost: camera\r\nConnection: close\r\n\r\n";

class TlsServerTest : public TlsTest
{
protected:
    void start(const std::string& identity = someIdentity(), const Limits& limits = {})
    {
        std::vector<ListenSocket> sockets;
        sockets.push_back(ListenSocket::onPort("127.0.0.1", 0));
        sockets.push_back(ListenSocket::atPath(kSocket, 0600));
        port_ = sockets.front().port();
        server_ = std::make_unique<HttpServer>(std::move(sockets), greeting_, limits, identity);
    }

    Greeting greeting_;
    int port_ = 0;
    std::unique_ptr<HttpServer> server_;
};

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(TlsServerTest, AnswersThroughTls12And13)
{
    start();
    for (const auto& [priorities, version] :
         {std::pair("NORMAL:-VERS-ALL:+VERS-TLS1.2", GNUTLS_TLS1_2), std::pair("NORMAL", GNUTLS_TLS1_3)})
    {
        TlsClient client(port_, priorities, someIdentity());
        ASSERT_TRUE(client.isThrough()) << priorities;
        EXPECT_EQ(client.version(), version);
        const std::string answer = client.ask(kGet);
        EXPECT_TRUE(endsWith(answer, "from 127.0.0.1")) << answer;
    }
}

TEST_F(TlsServerTest, ItsOwnCertificateNamesItsAddressesAndNoOthers)
{
    start();
    EXPECT_TRUE(TlsClient(port_, "NORMAL", someIdentity(), "127.0.0.1").isThrough());
    EXPECT_FALSE(TlsClient(port_, "NORMAL", someIdentity(), "evil.example").isThrough());
    EXPECT_FALSE(TlsClient(port_, "NORMAL", makeIdentity({"localhost"})).isThrough());
}

TEST_F(TlsServerTest, OlderVersionsAreRefused)
{
    start();
    for (const char* version : {"1.0", "1.1"})
    {
        const std::string priorities = std::string("NORMAL:-VERS-ALL:+VERS-TLS") + version + ":%COMPAT:+SIGN-ALL";
        EXPECT_TRUE(TlsClient(port_, priorities.c_str(), someIdentity()).isEndedByServer()) << version;
    }
    EXPECT_EQ(greeting_.calls_, 0);
}

TEST_F(TlsServerTest, PlainHttpOnItsPortIsNotAnswered)
{
    start();
    Connection plain = Connection::toPort(port_);
    plain.say(kGet);
    EXPECT_EQ(plain.untilClosed().find("HTTP/"), std::string::npos);
    EXPECT_EQ(greeting_.calls_, 0);
    TlsClient client(port_, "NORMAL", someIdentity());
    EXPECT_TRUE(endsWith(client.ask(kGet), "from 127.0.0.1"));
}

TEST_F(TlsServerTest, TheUnixSocketBesideItIsPlain)
{
    start();
    Connection local = Connection::toPath(kSocket);
    local.say(kGet);
    EXPECT_TRUE(endsWith(local.untilClosed(), "local"));
}

TEST_F(TlsServerTest, OneConnectionTooManyIsClosedWithoutAWordThatCouldNotBeRead)
{
    Limits limits;
    limits.perAddress = 1;
    start(someIdentity(), limits);
    const TlsClient first(port_, "NORMAL", someIdentity());
    ASSERT_TRUE(first.isThrough());
    EXPECT_EQ(Connection::toPort(port_).untilClosed(), "");
}

TEST_F(TlsServerTest, ASilentClientIsClosedWhenItsTimeIsOver)
{
    Limits limits;
    limits.request = std::chrono::milliseconds(1);
    start(someIdentity(), limits);
    EXPECT_EQ(Connection::toPort(port_).untilClosed(), "");
}

TEST_F(TlsServerTest, WithoutAUsableIdentityItDoesNotStart)
{
    EXPECT_THROW(start(certificateOf(someIdentity())), std::runtime_error);
}

}  // namespace
}  // namespace web
