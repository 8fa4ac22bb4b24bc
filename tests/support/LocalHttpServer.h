#pragma once

#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A tiny HTTP server on 127.0.0.1 for download tests, served by the test's own
// event loop (the program's local event loops run it while they wait). Every request
// is answered once and the connection closed; unknown paths answer 404 with no body.
// With tls, it speaks https with a self-signed certificate for 127.0.0.1 that nobody
// trusts unless a test adds TestCertificate() to the default TLS configuration.
class TLocalHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit TLocalHttpServer(bool tls = false);
    ~TLocalHttpServer() override;

    static QSslCertificate TestCertificate();

    // "http://127.0.0.1:<port>/" ("https://" with tls)
    std::string BaseAddress() const;
    std::string Address(const std::string& path) const { return BaseAddress() + path; }

    // path without the leading "/", as in the request line.
    void SetAnswer(const std::string& path, int status, const QByteArray& body = QByteArray());
    // The next `times` requests of the path get a partial answer and lose their
    // connection, as when the peer resets it.
    void DropConnection(const std::string& path, int times);
    // The path is answered with exactly these bytes, head included; the connection is then
    // closed, or left open when keepOpen.
    void SetRawAnswer(const std::string& path, const QByteArray& raw, bool keepOpen = false);
    // Requests of the path are read and never answered.
    void Stall(const std::string& path);
    // Every request is answered after this many milliseconds (0: at once).
    void SetDelay(int ms) { FDelayMs = ms; }

    // The paths requested, in order of arrival.
    const std::vector<std::string>& Requests() const { return FRequests; }
    // The heads of the requests (request line and fields), in order of arrival.
    const std::vector<QByteArray>& RequestHeads() const { return FHeads; }
    int CountRequests(const std::string& path) const;

private:
    struct TAnswer
    {
        int Status = 404;
        QByteArray Body;
        int Drops = 0;
        bool Stall = false;
        bool Raw = false;
        bool KeepOpen = false;
    };

    void OnConnection();
    void OnReadable(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const std::string& path);

    bool FTls = false;
    std::unique_ptr<QTcpServer> FServer;
    std::map<std::string, TAnswer> FAnswers;
    std::vector<std::string> FRequests;
    std::vector<QByteArray> FHeads;
    int FDelayMs = 0;
};
