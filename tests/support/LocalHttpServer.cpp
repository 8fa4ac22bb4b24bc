#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Made for these tests only: self-signed, for 127.0.0.1, valid until 2126.
const char* const CertificatePem = "-----BEGIN CERTIFICATE-----\n"
                                   "MIIBkTCCATagAwIBAgIUXePt8qDhvsJ6JcYgaOblK1Dl9LMwCgYIKoZIzj0EAwIw\n"
                                   "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjA1NDEwM1oYDzIxMjYxMTIy\n"
                                   "MDU0MTAzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                                   "PQMBBwNCAATozrOLQoq8Dnj9NAQC74YgtoY1z2KOsFMxjwQBsJ8eOyQHq6JmdErN\n"
                                   "KjLgIkiLJ5Q+rSGrihXqvu7vbUkFR0+qo2QwYjAdBgNVHQ4EFgQUpvjGqsBPedDs\n"
                                   "Sf5gN1hHf9fpBuwwHwYDVR0jBBgwFoAUpvjGqsBPedDsSf5gN1hHf9fpBuwwDwYD\n"
                                   "VR0RBAgwBocEfwAAATAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0kAMEYC\n"
                                   "IQClrQhSyub4qsucJ/I0LEhnlTrQFlt3wHXYqDknQF+T7gIhAPe+yWHnstVTcIMe\n"
                                   "AauU/F1WU2B271xT5CmVa2bzpVtw\n"
                                   "-----END CERTIFICATE-----\n";
const char* const KeyPem = "-----BEGIN PRIVATE KEY-----\n"
                           "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg0RsxXxP26Y/d28WN\n"
                           "7IKQxuJim5dP++GMjcWEZzpl4xqhRANCAATozrOLQoq8Dnj9NAQC74YgtoY1z2KO\n"
                           "sFMxjwQBsJ8eOyQHq6JmdErNKjLgIkiLJ5Q+rSGrihXqvu7vbUkFR0+q\n"
                           "-----END PRIVATE KEY-----\n";

const char* ReasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

TLocalHttpServer::TLocalHttpServer(bool tls) : FTls(tls)
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(TestCertificate());
        configuration.setPrivateKey(QSslKey(QByteArray(KeyPem), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        // The request arrives once the handshake is done.
        connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &TLocalHttpServer::OnConnection);
        FServer = std::move(server);
    } else {
        FServer = std::make_unique<QTcpServer>();
        connect(FServer.get(), &QTcpServer::newConnection, this, &TLocalHttpServer::OnConnection);
    }
    FServer->listen(QHostAddress::LocalHost, 0);
}

QSslCertificate TLocalHttpServer::TestCertificate()
{
    return QSslCertificate(QByteArray(CertificatePem));
}

TLocalHttpServer::~TLocalHttpServer() = default;

std::string TLocalHttpServer::BaseAddress() const
{
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FServer->serverPort()) + "/";
}

void TLocalHttpServer::SetAnswer(const std::string& path, int status, const QByteArray& body)
{
    TAnswer& a = FAnswers[path];
    a.Status = status;
    a.Body = body;
}

void TLocalHttpServer::DropConnection(const std::string& path, int times)
{
    FAnswers[path].Drops = times;
}

void TLocalHttpServer::SetRawAnswer(const std::string& path, const QByteArray& raw, bool keepOpen)
{
    TAnswer& a = FAnswers[path];
    a.Raw = true;
    a.Body = raw;
    a.KeepOpen = keepOpen;
}

void TLocalHttpServer::Stall(const std::string& path)
{
    FAnswers[path].Stall = true;
}

int TLocalHttpServer::CountRequests(const std::string& path) const
{
    int n = 0;
    for (const std::string& p : FRequests)
        n += p == path ? 1 : 0;
    return n;
}

void TLocalHttpServer::OnConnection()
{
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Over TLS the request may have come with the handshake.
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void TLocalHttpServer::OnReadable(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    // "GET /path HTTP/1.1"
    const QList<QByteArray> parts = request.left(request.indexOf("\r\n")).split(' ');
    std::string path = parts.size() > 1 ? parts[1].mid(1).toStdString() : std::string();
    FRequests.push_back(path);
    FHeads.push_back(request.left(request.indexOf("\r\n\r\n") + 2));
    if (FDelayMs > 0) {
        QPointer<QTcpSocket> later(socket);
        QTimer::singleShot(FDelayMs, this, [this, later, path] {
            if (later) Answer(later, path);
        });
        return;
    }
    Answer(socket, path);
}

void TLocalHttpServer::Answer(QTcpSocket* socket, const std::string& path)
{
    TAnswer fallback;
    auto it = FAnswers.find(path);
    TAnswer& answer = it != FAnswers.end() ? it->second : fallback;
    if (answer.Stall) return;
    if (answer.Drops > 0) {
        --answer.Drops;
        // Promise more than is sent, then close: the client loses the connection mid-answer.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial");
        socket->disconnectFromHost();
        return;
    }
    if (answer.Raw) {
        socket->write(answer.Body);
        if (!answer.KeepOpen) socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " " + ReasonOf(answer.Status) +
                      "\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
                      "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.Body);
    socket->disconnectFromHost();
}
