// Saves own listings with photos over and over, as a user at the form would, until it is
// killed: the kill test stops it at unpredictable points of the save and the photo commit.
// Usage: own_save_worker DATA_FOLDER
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "listings/OwnProperty.h"
#include "listings/PropertyPhotos.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

qint64 Scalar(const QString& sql)
{
    std::unique_ptr<TResultSet> r;
    if (!DB() || !DB()->QueryNoCount(sql, r) || !r || r->RecordCount() == 0 || r->IsNullAt(0))
        return -1;
    return r->AsInt64At(0);
}

void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// One edit of the listing's photos saved with the listing, as the form's save does.
bool SaveWithPhotos(TOwnPropertyInput input, TPropertyPhotos& photos, int user)
{
    TPhotoCommit commit;
    commit.Statements = [&](int) { return photos.CommitStatements(); };
    commit.AfterCommit = [&](int) { photos.AfterCommit(); };
    int saved = 0;
    QString error;
    if (!SaveOwnProperty(std::move(input), user, 3, &commit, saved, error)) {
        Say(u"error: "_s + error);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QString data = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    Paths.DataFolder = data;
    Paths.DatabaseFile = data + Config::DatabaseFileName;
    Paths.PhotoFolder = data + Config::PhotoSubfolder + u'/';
    if (!InitFormatSettings() ||
        !OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId) || !LoadInstallContext())
        return 3;
    const int user = int(Scalar(u"SELECT `Usuario_Codigo` FROM `W_Usuarios` WHERE `Inmo_Codigo` = 7 AND "
                                u"`Usuario_Login` = 'admin';"_s));
    // A listing the service has, whose place the new ones share.
    const int listing = int(Scalar(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Inmo_Codigo` = 7 AND "
                                   u"`Prop_Estado` = 2 AND `Calle_Codigo` > 0 AND `Zon_Codigo` > 0;"_s));
    TOwnPropertyInput existing;
    if (user <= 0 || listing <= 0 || !LoadOwnPropertyInput(listing, existing))
        return 4;
    QStringList pictures;
    for (const QColor& colour : {QColor(200, 40, 40), QColor(40, 160, 40)}) {
        QImage picture(1024, 768, QImage::Format_RGB32);
        picture.fill(colour);
        pictures << data + u"source-%1.jpg"_s.arg(pictures.size());
        if (!picture.save(pictures.last(), "JPG", 90))
            return 5;
    }
    Say(u"ready"_s);
    for (int round = 1;; ++round) {
        // A new house with two photos, the first turned.
        int code = 0;
        if (!NextLocalCode(u"W_Propiedades"_s, u"Prop_Codigo"_s, code))
            return 6;
        TPropertyPhotos photos;
        QString error;
        if (!photos.Begin(code, EditNew) || !photos.Add(pictures).isEmpty())
            return 7;
        photos.SetCurrentIndex(0);
        photos.RotateCurrent(error);
        TOwnPropertyInput house;
        house.Mode = EditNew;
        house.Code = code;
        house.Currency = existing.Currency;
        house.Price = u"150.000"_s;
        house.Number = u"%1"_s.arg(100 + round);
        house.Location = existing.Location;
        house.OnStreet = existing.OnStreet;
        house.Seller = user;
        house.Standby = 1;
        house.Public = 1;
        house.PublishOnService = true;
        if (!SaveWithPhotos(house, photos, user))
            return 8;

        // The synchronised listing: a photo added and turned, the oldest added one deleted.
        TOwnPropertyInput modified;
        if (!LoadOwnPropertyInput(listing, modified) || !photos.Begin(listing, EditModify))
            return 9;
        if (photos.Count() >= 6) {
            photos.SetCurrentIndex(photos.Count() - 1);
            if (!photos.DeleteCurrent(error))
                return 10;
        }
        if (!photos.Add({pictures.at(round % 2)}).isEmpty())
            return 11;
        photos.RotateCurrent(error);
        modified.Mode = EditModify;
        if (!SaveWithPhotos(modified, photos, user))
            return 12;
        Say(u"saved %1"_s.arg(round));
    }
}
