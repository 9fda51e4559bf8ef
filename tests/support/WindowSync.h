#pragma once

// What window tests against a running service share: the service's master database read
// and written beside it, and a synchronisation started as the user starts one.
#include "core/uTypes.h"
#include "search/NewMatches.h"
#include "support/ClientSetup.h"
#include "support/ProgramFixture.h"
#include "sync/SyncRun.h"
#include "ui/shell/TfrmMain.h"
#include "ui/sync/SyncSection.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <sqlite3.h>

class MasterDb {
public:
    explicit MasterDb(const QString& folder)
    {
        sqlite3_open((folder + QStringLiteral("/master.db")).toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~MasterDb() { sqlite3_close(m_db); }
    MasterDb(const MasterDb&) = delete;
    MasterDb& operator=(const MasterDb&) = delete;
    QStringList Column(const QString& sql) const
    {
        QStringList values;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return values;
    }
    QString Value(const QString& sql) const { return Column(sql).value(0); }
    bool Exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
};

// "Actualizar" clicked and the run waited for; the installation's first changes ask for
// the agency's key and the picture's code, typed as the user types them. Ends back in the
// properties section.
inline void SynchroniseFromWindow(TfrmMain* window)
{
    window->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == window);
    QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!SyncInProgress, 60000);
    if (window->layoutSync->layoutSyncFW->isVisible()) {
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QTest::mouseClick(window->layoutSync->edtSyncFwKey, Qt::LeftButton);
        ProgramFixture::Type(QStringLiteral("DEMO0007"));
        QTest::mouseClick(window->layoutSync->edtSyncFwCode, Qt::LeftButton);
        ProgramFixture::Type(DrawnCaptchaCode(window->SyncRuns()->CaptchaDigest()));
        QTest::mouseClick(window->layoutSync->btnSyncFWLogin, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!SyncInProgress, 60000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!NewMatchRunActive(), 20000);
    QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
}
