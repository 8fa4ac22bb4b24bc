#pragma once

#include <string>

#include <QObject>
#include <QString>

// Tells every window that shows a file of the user's own data (the marks of a racing day,
// the horse comments, the check files) that a window has just written it, so that each
// shows what is stored rather than what it read when it opened. Writers call Written after
// a write that succeeded; windows listen to FileWritten and compare the path with their own.
class TUserFileNotices : public QObject
{
    Q_OBJECT

public:
    void Written(const std::string& path) { emit FileWritten(QString::fromStdString(path)); }

signals:
    void FileWritten(const QString& path);
};

// The one notifier of the program.
TUserFileNotices& UserFileNotices();
