#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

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

TLocalHttpServer::TLocalHttpServer()
{
    connect(&FServer, &QTcpServer::newConnection, this, &TLocalHttpServer::OnConnection);
    FServer.listen(QHostAddress::LocalHost, 0);
}

TLocalHttpServer::~TLocalHttpServer() = default;

std::string TLocalHttpServer::BaseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + "/";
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
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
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
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " " + ReasonOf(answer.Status) +
                      "\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
                      "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.Body);
    socket->disconnectFromHost();
}
