#pragma once

#include <QString>
#include <QTemporaryDir>

// A private folder for one downloaded setup program: created fresh (a new,
// unpredictable name) under the temporary folder and open to this user only
// (mode 0700 on Unix), so nobody else on the machine can place, swap or read
// the file between its verification and its start. Removed with its content
// when destroyed, unless keep() was called (a setup that was started from it,
// a refused file kept for inspection).
class DownloadFolder
{
public:
    DownloadFolder();
    DownloadFolder(const DownloadFolder &) = delete;
    DownloadFolder &operator=(const DownloadFolder &) = delete;

    // False (with errorString()) when the folder could not be created private.
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &fileName) const { return m_dir.filePath(fileName); }

    // Leaves the folder and its content on disk when this object goes.
    void keep() { m_dir.setAutoRemove(false); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
};
