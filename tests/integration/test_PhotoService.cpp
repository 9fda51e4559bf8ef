// Photo changes of an own listing reaching a real korvel-service through the upload.
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/DBSchema.h"
#include "db/uDB.h"
#include "listings/PropertyPhotos.h"
#include "records/PhotoFiles.h"
#include "support/ServiceClientFixture.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"
#include "sync/Upload.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PhotoServiceTest : public ServiceClientTest {};

// The photo rows an upload would send with their files, and the count of those lacking one.
int PendingPhotosWithoutFile()
{
    std::unique_ptr<TResultSet> rows;
    if (!DB()->QueryNoCount(u"SELECT `Prop_Codigo`, `Foto_Codigo` FROM `W_Fotos` WHERE (`Foto_Codigo` >= %1 OR "
                            u"IFNULL(`Sync_Tipo`, '') = 'AM') AND IFNULL(`Sync_Tipo`, '') NOT IN ('B', 'E') AND "
                            u"`Prop_Codigo` > 0;"_s.arg(kLocalCodeFirst),
                            rows))
        return -1;
    int missing = 0;
    for (rows->First(); !rows->Eof(); rows->Next())
        if (!QFileInfo::exists(PhotoFileName(rows->AsInt64(u"Prop_Codigo"_s), rows->AsInt64(u"Foto_Codigo"_s))))
            ++missing;
    return missing;
}

} // namespace

TEST_F(PhotoServiceTest, APhotoDeletedFromASynchronisedListingIsDeletedOnTheService)
{
    Install();
    std::unique_ptr<TResultSet> r;
    ASSERT_TRUE(DB()->QueryNoCount(u"SELECT `Prop_Codigo`, COUNT(*) AS n FROM `W_Fotos` WHERE `Prop_Codigo` BETWEEN "
                                   u"700000 AND 799999 GROUP BY `Prop_Codigo` HAVING n >= 2 LIMIT 1;"_s,
                                   r));
    ASSERT_EQ(r->RecordCount(), 1) << "the demo has an own listing with photos";
    const qint64 property = r->AsInt64(u"Prop_Codigo"_s);
    const qint64 before = r->AsInt64(u"n"_s);

    TPropertyPhotos photos;
    ASSERT_TRUE(photos.Begin(property, 2));
    photos.SetCurrentIndex(0);
    const qint64 deleted = photos.Photos().first();
    const QString serviceFile = service.DataFolder() + u"/photos/0007/w_%1_%2.jpg"_s.arg(property).arg(deleted);
    const bool serviceHadFile = QFileInfo::exists(serviceFile);
    QString error;
    ASSERT_TRUE(photos.DeleteCurrent(error)) << error.toStdString();
    // The save: its transaction, then the files.
    ASSERT_TRUE(DB()->ExecNoCount(u"UPDATE `W_Fotos` SET `Foto_Orden` = `Foto_Orden`;"_s + photos.CommitStatements()));
    photos.AfterCommit();

    int pending = 0;
    EXPECT_TRUE(HasPendingChanges(&pending));
    EXPECT_EQ(pending, 1);
    EXPECT_TRUE(PendingChangesList().contains(u"Foto eliminada de la propiedad"_s));
    ASSERT_EQ(UploadChanges(session), QString());
    ASSERT_EQ(SyncIncremental(session), QString());

    // What the service sends back no longer has it, and nothing waits to be sent.
    EXPECT_EQ(ReadCount(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Foto_Codigo` = %1;"_s.arg(deleted)), 0);
    EXPECT_EQ(ReadCount(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(property)), before - 1);
    EXPECT_FALSE(HasPendingChanges());
    if (serviceHadFile) {
        EXPECT_FALSE(QFileInfo::exists(serviceFile));
    }
    EXPECT_TRUE(fatal.calls.empty());
}

// An upload of several megabytes (a dozen photos full of detail) goes through whole: the
// transfer's progress used to stall such a body after its first piece until the time-out.
TEST_F(PhotoServiceTest, AnUploadOfSeveralMegabytesGoesThroughWhole)
{
    Install();
    const qint64 property =
        ReadCount(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Inmo_Codigo` = 7 AND `Prop_Estado` = 2;"_s);
    ASSERT_GT(property, 0);
    QStringList files;
    QRandomGenerator noise(7);
    for (int i = 0; i < 8; ++i) {
        QImage picture(1024, 768, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = noise.generate() | 0xff000000u;
        }
        files << root.Path() + u"noise-%1.jpg"_s.arg(i);
        ASSERT_TRUE(picture.save(files.last(), "JPG", 95));
    }
    TPropertyPhotos photos;
    ASSERT_TRUE(photos.Begin(property, 2));
    const QStringList refused = photos.Add(files);
    ASSERT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
    ASSERT_TRUE(DB()->ExecNoCount(u"UPDATE `W_Fotos` SET `Foto_Orden` = `Foto_Orden`;"_s + photos.CommitStatements()));
    photos.AfterCommit();

    // A stalled body ends in the transfer's time-out, which fails the upload.
    ASSERT_EQ(UploadChanges(session), QString());
    EXPECT_FALSE(HasPendingChanges());
}

// The client killed at any moment of a save with photos, a rotation or the photo commit: the
// database stays sound, no photo waits to be sent without its file, what the unfinished edit
// added is undone at the next start, and the next synchronisation goes through.
TEST_F(PhotoServiceTest, AKilledSaveLeavesNothingHalfDone)
{
    Install();
    ASSERT_TRUE(WriteBytesFile(Paths.DataFolder + Config::CredentialsFile, "admin;demo"));
    CloseDatabase();
    int rounds = 0;
    for (const int ms : {60, 180, 350, 520, 800, 1100, 1500}) {
        QProcess worker;
        worker.setProcessChannelMode(QProcess::SeparateChannels);
        worker.start(QStringLiteral(OWN_SAVE_WORKER_BIN), {Paths.DataFolder});
        ASSERT_TRUE(worker.waitForStarted());
        QByteArray said;
        while (!said.contains("ready") && worker.waitForReadyRead(20000))
            said += worker.readAllStandardOutput();
        ASSERT_TRUE(said.contains("ready")) << said.constData() << worker.readAllStandardError().constData();
        QThread::msleep(ms);
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished(10000);
        said += worker.readAllStandardOutput();
        ASSERT_FALSE(said.contains("error")) << said.constData();
        rounds += int(said.count("saved"));
    }
    EXPECT_GT(rounds, 0) << "the worker never finished a round: the kills proved nothing";

    QProcess check;
    check.start(QStringLiteral(KORVEL_TOOL_BIN), {u"db"_s, u"check"_s, Paths.DatabaseFile});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().constData();

    ASSERT_TRUE(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    ASSERT_TRUE(LoadInstallContext());
    EXPECT_EQ(PendingPhotosWithoutFile(), 0);
    // As the program's start does.
    EXPECT_TRUE(RecoverUnfinishedPhotoEdits());
    EXPECT_EQ(ReadCount(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Sync_Tipo` = 'E' OR `Prop_Codigo` < 0;"_s), 0);
    EXPECT_EQ(PendingPhotosWithoutFile(), 0);
    CloseDatabase();

    QProcess sync;
    sync.start(QStringLiteral(KORVEL_TOOL_BIN), {u"sync"_s, u"--data"_s, Paths.DataFolder});
    ASSERT_TRUE(sync.waitForFinished(120000));
    EXPECT_EQ(sync.exitCode(), 0) << sync.readAllStandardOutput().constData()
                                  << sync.readAllStandardError().constData();
    if (sync.exitCode() != 0) {
        QProcess log;
        log.start(QStringLiteral(KORVEL_TOOL_BIN), {u"log"_s, Paths.DataFolder + Config::LogFileName});
        log.waitForFinished(60000);
        std::fprintf(stderr, "LOG:%s\n", log.readAllStandardOutput().right(6000).constData());
        std::fprintf(stderr, "SERVICE:%s\n", service.Output().right(4000).toUtf8().constData());
    }
    ASSERT_TRUE(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    ASSERT_TRUE(LoadInstallContext());
    EXPECT_FALSE(HasPendingChanges());
    EXPECT_TRUE(fatal.calls.empty());
}
