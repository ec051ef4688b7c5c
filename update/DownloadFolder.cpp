/*
 * Creates a private temporary folder for one download. The constructor first gets a fresh randomly
 * named folder under the platform's temporary folder, then limits it to the owner. It records
 * success in m_valid or the failure text in m_error.
 */
#include "update/DownloadFolder.h"

#include "platform/StandardLocations.h"

#include <QDir>
#include <QFile>

namespace {

QString folderTemplate()
{
    const QString temporary = StandardLocations::temporaryFolder();
    // QTemporaryDir makes only the last path component, so the temporary folder itself is created
    // first.
    QDir().mkpath(temporary);
    // QTemporaryDir replaces the trailing XXXXXX with random characters when it creates the
    // folder.
    return temporary + QStringLiteral("/Korvex_Download_XXXXXX");
}

} // namespace

DownloadFolder::DownloadFolder()
    : m_dir(folderTemplate())
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    // QTemporaryDir creates it like mkdtemp; say so explicitly rather than
    // rely on that: owner only.
    if (!QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) {
        m_error = QStringLiteral("cannot make %1 private").arg(m_dir.path());
        return;
    }
    // Only reached when both creation and the permission change succeeded; any early return leaves
    // the folder invalid.
    m_valid = true;
}
