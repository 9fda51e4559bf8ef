/*
 * Keeps a property's photos during an edit of the form, as rows in W_Fotos and JPEG files located
 * by PhotoFileName. Incoming images pass the checks of ReadPhotoImage, are fitted onto a white
 * canvas and are written through QSaveFile. TPropertyPhotos holds the edit's state: the property,
 * the local photos present when a modify began, the current index, and one pending rotation kept
 * in a "_rot.jpg" side file. Rows deleted during the edit move to the negated property code, and
 * added rows carry Sync_Tipo "E". Begin must come first; a save runs CommitStatements in its
 * transaction and then AfterCommit, while Undo reverses the edit and RecoverUnfinishedPhotoEdits
 * clears what an interrupted edit left.
 */
#include "listings/PropertyPhotos.h"

#include "core/Bugs.h"
#include "core/Guarded.h"
#include "core/MiscFunc.h"
#include "db/DBSchema.h"
#include "db/uDB.h"
#include "records/PhotoFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTransform>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace PhotoText {
const QString PhotoLimit = u"La propiedad ya tiene %1 fotografías, el máximo permitido. Elimine alguna para agregar "
                           u"otra."_s.arg(TPropertyPhotos::kMaxPhotos);
QString RemainingRoom(int room)
{
    return u"Solo puede agregar %1 %2 más a esta propiedad (el máximo es %3). No se agregó ninguna."_s.arg(room)
        .arg(room == 1 ? u"fotografía"_s : u"fotografías"_s)
        .arg(TPropertyPhotos::kMaxPhotos);
}
const QString FolderError = u"No se pudo crear la carpeta de las fotografías de la inmobiliaria."_s;
QString TooSmall(const QString& file, const QSize& size)
{
    // The figures repeat the thresholds of IsPhotoLargeEnough; 600 × 600 is its 360000-pixel floor
    // for a square.
    return u"La imagen \"%1\" mide %2 × %3 píxeles y es demasiado chica: una fotografía horizontal debe medir al "
           u"menos %4 × %5, una vertical %6 × %7 y una cuadrada %8 × %8. No se agregó."_s.arg(file)
               .arg(size.width())
               .arg(size.height())
               .arg(800)
               .arg(450)
               .arg(450)
               .arg(800)
               .arg(600);
}
QString TooLarge(const QString& file, const QSize& size)
{
    return u"La imagen \"%1\" mide %2 × %3 píxeles y es demasiado grande para procesarla. Redúzcala e intente "
           u"nuevamente. No se agregó."_s.arg(file)
               .arg(size.width())
               .arg(size.height());
}
QString Unreadable(const QString& file)
{
    return u"No se pudo leer la imagen \"%1\": el archivo está dañado o no es una imagen. No se agregó."_s.arg(file);
}
QString NotSaved(const QString& file)
{
    return u"No se pudo guardar la fotografía \"%1\". No se agregó."_s.arg(file);
}
const QString CannotRotate = u"Solo pueden rotarse las fotografías agregadas durante esta edición."_s;
const QString RotationError = u"No se pudo rotar la fotografía."_s;
const QString CouldNotDelete = u"No se pudo eliminar la fotografía."_s;
const QString InvalidVideoId =
    u"El ID del video no es válido: escriba solo el código que aparece en la dirección del video (letras, "
    u"números, \"_\" y \"-\")."_s;
} // namespace PhotoText

namespace {

// Beyond this the decoder would need hundreds of megabytes for one picture; a camera
// photo is far below it.
constexpr qint64 kMaxPixels = 60'000'000;
constexpr int kMaxSide = 16'000;
// ReadPhotoImage lowers Qt's image reader allocation limit to this many megabytes when it is
// higher or 0 (no limit).
constexpr int kAllocationLimitMb = 256;

QString Name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A JPEG that stops early decodes "successfully" with grey below the break: only the end
// marker tells.
bool JpegIsComplete(const QString& path)
{
    // An unopenable file counts as incomplete.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Only the last 4096 bytes at most are read; a smaller file is read whole from offset 0.
    const qint64 tail = qMin<qint64>(size, 4096);
    if (!file.seek(size - tail))
        return false;
    // Trailing zero, 0xFF, CR and LF bytes are chopped one at a time until the EOI marker FF D9 is
    // last. For example "…FF D9 00 00" loses two bytes and passes.
    QByteArray end = file.read(tail);
    // Some cameras pad after the marker.
    while (!end.isEmpty() && (end.endsWith('\0') || end.endsWith('\xFF') || end.endsWith('\n') || end.endsWith('\r')))
        if (end.endsWith("\xFF\xD9"))
            break;
        else
            end.chop(1);
    return end.endsWith("\xFF\xD9");
}

// Replaces target by source in one step: a reader sees the old file or the new one.
bool ReplaceFile(const QString& source, const QString& target)
{
    // True only when rename reports success.
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

// Returns an empty string on success and "fail" otherwise, so callers test isEmpty(); on failure
// the database error is logged under code and rows should not be used.
QString Rows(const QString& sql, const QString& code, std::unique_ptr<TResultSet>& rows)
{
    TDataBase* db = DB();
    if (!db || !db->QueryNoCount(sql, rows) || !rows) {
        WriteLog(code, TakeDbLastError());
        return u"fail"_s;
    }
    return {};
}

} // namespace

// The checks run in this order: header size, upper limits, minimum size, decoding, JPEG end
// marker, then decoded size. size is filled even for TooLarge and TooSmall so the messages can
// show it; for example a 20000 × 1000 header returns TooLarge without decoding anything.
TPhotoImageCheck ReadPhotoImage(const QString& path, QImage& image, QSize& size)
{
    image = QImage();
    size = QSize();
    if (QImageReader::allocationLimit() > kAllocationLimitMb || QImageReader::allocationLimit() == 0)
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(path);
    // The format comes from the bytes rather than the file suffix.
    reader.setDecideFormatFromContent(true);
    // The header's size first: nothing is decoded before it is judged.
    size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return TPhotoImageCheck::Unreadable;
    if (size.width() > kMaxSide || size.height() > kMaxSide || qint64(size.width()) * size.height() > kMaxPixels)
        return TPhotoImageCheck::TooLarge;
    if (!IsPhotoLargeEnough(size))
        return TPhotoImageCheck::TooSmall;
    const QByteArray format = reader.format();
    if (!reader.read(&image) || image.isNull()) {
        image = QImage();
        return TPhotoImageCheck::Unreadable;
    }
    if ((format == "jpeg" || format == "jpg") && !JpegIsComplete(path)) {
        image = QImage();
        return TPhotoImageCheck::Unreadable;
    }
    // The header may lie about the size; what was decoded is what counts.
    size = image.size();
    if (!IsPhotoLargeEnough(size)) {
        image = QImage();
        return TPhotoImageCheck::TooSmall;
    }
    return TPhotoImageCheck::Ok;
}

// Landscape needs at least 800 × 450, portrait at least 450 × 800, and square at least 360000
// pixels; for example 1024 × 576 passes, 800 × 400 fails, 600 × 600 passes and 599 × 599 fails.
bool IsPhotoLargeEnough(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    if (w > h)
        return w >= 800 && h >= 450;
    if (h > w)
        return w >= 450 && h >= 800;
    return qint64(w) * h >= 360000;
}

// The image is scaled keeping its aspect ratio and centred, so the unused band is white; a null
// image gives a plain white canvas.
QImage PlaceOnCanvas(const QImage& image)
{
    QImage canvas(TPropertyPhotos::kCanvasWidth, TPropertyPhotos::kCanvasHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    if (image.isNull())
        return canvas;
    const QImage fitted = image.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2, fitted);
    return canvas;
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed write or
// cancelWriting leaves any existing file at path untouched.
bool SavePhotoJpeg(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "JPG", TPropertyPhotos::kJpegQuality)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// --- The edit ------------------------------------------------------------------------------

bool TPropertyPhotos::Begin(qint64 propertyCode, int mode)
{
    // The state is reset before the code is checked, so a failed Begin leaves m_property 0 and the
    // other methods do nothing.
    m_property = 0;
    m_original.clear();
    m_index = 0;
    m_rotation = 0;
    m_rotated = 0;
    m_purgeFiles.clear();
    if (propertyCode <= 0)
        return false;
    m_mode = mode;
    return Guarded(u"$2083"_s, false, [&] {
        TDataBase* db = DB();
        if (!db)
            return false;
        // Marks left by an edit that never ended (the program stopped) are not deletions
        // anyone confirmed.
        if (ReadCount(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(-propertyCode)) > 0 &&
            !db->ExecNoCount(u"UPDATE `W_Fotos` SET `Prop_Codigo` = %1 WHERE `Prop_Codigo` = %2;"_s.arg(propertyCode)
                                 .arg(-propertyCode)))
            return false;
        m_property = propertyCode;
        // In mode 2 (modify) the local-code photos already present are remembered, so IsNew treats
        // them as not added by this edit; in other modes every local-code photo counts as new.
        if (mode == 2) {
            for (qint64 code : Photos())
                if (IsLocalCode(code))
                    m_original.insert(code);
        }
        DropSideFiles();
        return true;
    });
}

// Read from the database on each call, in Foto_Orden then code order. "B" rows and rows under the
// negated code (deleted in this edit) are left out, and a failed query gives an empty list.
QList<qint64> TPropertyPhotos::Photos() const
{
    QList<qint64> codes;
    if (m_property <= 0)
        return codes;
    std::unique_ptr<TResultSet> rows;
    if (!Rows(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` = %1 AND IFNULL(`Sync_Tipo`, \"\") <> \"B\" "
              u"ORDER BY `Foto_Orden`, `Foto_Codigo`;"_s.arg(m_property),
              u"$2081"_s, rows)
             .isEmpty())
        return codes;
    for (rows->First(); !rows->Eof(); rows->Next())
        codes << rows->AsInt64(u"Foto_Codigo"_s);
    return codes;
}

void TPropertyPhotos::SetCurrentIndex(int index)
{
    const int count = Count();
    // The index is clamped; for example with 5 photos, 9 becomes 4. Moving to another photo first
    // commits the pending rotation.
    const int next = count == 0 ? 0 : qBound(0, index, count - 1);
    if (next != m_index)
        CommitRotation();
    m_index = next;
}

QString TPropertyPhotos::CurrentFile() const
{
    const QList<qint64> photos = Photos();
    if (m_index < 0 || m_index >= photos.size())
        return {};
    const qint64 photo = photos.at(m_index);
    // While a rotation is pending for this photo, the side file is shown instead of the stored
    // one.
    if (m_rotation != 0 && m_rotated == photo && QFileInfo::exists(SideFile(photo)))
        return SideFile(photo);
    return PhotoFileName(m_property, photo);
}

bool TPropertyPhotos::IsNew(qint64 photoCode) const
{
    return IsLocalCode(photoCode) && !m_original.contains(photoCode);
}

QString TPropertyPhotos::SideFile(qint64 photo) const
{
    QString name = PhotoFileName(m_property, photo);
    // The last four characters of the photo's file name are replaced by "_rot.jpg".
    name.chop(4);
    return name + u"_rot.jpg"_s;
}

void TPropertyPhotos::DropSideFiles() const
{
    // Photo 1's name serves only to find the property's folder; names with a suffix after
    // "_rot.jpg" are removed as well.
    const QDir folder(QFileInfo(PhotoFileName(m_property, 1)).absolutePath());
    for (const QString& name :
         folder.entryList({u"w_%1_*_rot.jpg"_s.arg(m_property), u"w_%1_*_rot.jpg.*"_s.arg(m_property)}, QDir::Files))
        DeleteFileLogged(folder.filePath(name));
}

QStringList TPropertyPhotos::Add(const QStringList& files)
{
    QStringList messages;
    if (m_property <= 0 || files.isEmpty())
        return messages;
    const QString code = u"$2081"_s;
    const int existing = Count();
    if (existing > 0)
        CommitRotation();
    // The count check is all or nothing: with room for two more and three files chosen, none is
    // added and the message gives 2.
    if (existing >= kMaxPhotos)
        return {PhotoText::PhotoLimit};
    if (existing + files.size() > kMaxPhotos)
        return {PhotoText::RemainingRoom(kMaxPhotos - existing)};
    if (!EnsureFolder(QFileInfo(PhotoFileName(m_property, 1)).absolutePath()))
        return {PhotoText::FolderError};
    qint64 last = 0;
    for (const QString& source : files) {
        QImage image;
        QSize size;
        // A file that fails a check is reported and skipped, and the others are still tried.
        switch (ReadPhotoImage(source, image, size)) {
        case TPhotoImageCheck::Unreadable:
            messages << PhotoText::Unreadable(Name(source));
            continue;
        case TPhotoImageCheck::TooSmall:
            messages << PhotoText::TooSmall(Name(source), size);
            continue;
        case TPhotoImageCheck::TooLarge:
            messages << PhotoText::TooLarge(Name(source), size);
            continue;
        case TPhotoImageCheck::Ok:
            break;
        }
        int photo = 0;
        // With no local code left, the remaining files are not tried.
        if (!NextLocalCode(u"W_Fotos"_s, u"Foto_Codigo"_s, photo)) {
            WriteLog(u"$3053"_s, u"No local photo code left"_s);
            messages << PhotoText::NotSaved(Name(source));
            break;
        }
        // The file before its row: a row without its file would stop every upload.
        const QString target = PhotoFileName(m_property, photo);
        if (!SavePhotoJpeg(PlaceOnCanvas(image), target)) {
            WriteLog(code, u"Can't write \""_s + target + u"\""_s);
            messages << PhotoText::NotSaved(Name(source));
            continue;
        }
        TDataBase* db = DB();
        // After the photos it has: the listing shows them in this order.
        if (!db || !db->ExecNoCount(u"INSERT INTO `W_Fotos` (`Foto_Codigo`, `Prop_Codigo`, `Foto_Orden`, `Sync_Tipo`) "
                                    u"SELECT %1, %2, IFNULL(MAX(`Foto_Orden`), 0) + 1, \"E\" FROM `W_Fotos` WHERE "
                                    u"`Prop_Codigo` = %2;"_s.arg(photo)
                                        .arg(m_property))) {
            WriteLog(code, TakeDbLastError());
            DeleteFileLogged(target);
            messages << PhotoText::NotSaved(Name(source));
            continue;
        }
        last = photo;
    }
    m_rotation = 0;
    m_rotated = 0;
    const QList<qint64> shown = Photos();
    // The index lands on the last photo added, or on the last photo when none was added.
    m_index = last != 0 && shown.contains(last) ? int(shown.indexOf(last)) : qMax(0, int(shown.size()) - 1);
    return messages;
}

// Copies the source's photos that are not marked "B" under new local codes, keeping their order
// values. A failed photo makes the result false, but the copies already made stay.
bool TPropertyPhotos::CopyFrom(qint64 sourceCode)
{
    if (m_property <= 0 || sourceCode <= 0)
        return false;
    std::unique_ptr<TResultSet> photos;
    if (!Rows(u"SELECT `Foto_Codigo`, `Foto_Orden` FROM `W_Fotos` WHERE `Prop_Codigo` = %1 AND IFNULL(`Sync_Tipo`, "
              u"\"\") <> \"B\" ORDER BY `Foto_Orden`, `Foto_Codigo`;"_s.arg(sourceCode),
              u"$2081"_s, photos)
             .isEmpty())
        return false;
    if (!EnsureFolder(QFileInfo(PhotoFileName(m_property, 1)).absolutePath()))
        return false;
    bool all = true;
    for (photos->First(); !photos->Eof(); photos->Next()) {
        int photo = 0;
        if (!NextLocalCode(u"W_Fotos"_s, u"Foto_Codigo"_s, photo)) {
            all = false;
            break;
        }
        // The file before its row, as for an added photo.
        const QString target = PhotoFileName(m_property, photo);
        if (!CopyFileOver(PhotoFileName(sourceCode, photos->AsInt64(u"Foto_Codigo"_s)), target)) {
            all = false;
            continue;
        }
        if (!DB() || !DB()->ExecNoCount(u"INSERT INTO `W_Fotos` (`Foto_Codigo`, `Prop_Codigo`, `Foto_Orden`, "
                                        u"`Sync_Tipo`) VALUES (%1, %2, %3, \"E\");"_s.arg(photo)
                                            .arg(m_property)
                                            .arg(photos->AsInt64(u"Foto_Orden"_s)))) {
            WriteLog(u"$2081"_s, TakeDbLastError());
            DeleteFileLogged(target);
            all = false;
        }
    }
    m_index = 0;
    return all;
}

bool TPropertyPhotos::DeleteCurrent(QString& error)
{
    error.clear();
    const QList<qint64> photos = Photos();
    if (m_property <= 0 || m_index < 0 || m_index >= photos.size()) {
        error = PhotoText::CouldNotDelete;
        return false;
    }
    const qint64 photo = photos.at(m_index);
    const bool ok = Guarded(u"$2082"_s, false, [&] {
        int changed = 0;
        // The row is not deleted but moved to the negated property code, which CommitStatements or
        // Undo settles later; changed must be exactly 1.
        return DB() &&
               DB()->Exec(u"UPDATE `W_Fotos` SET `Prop_Codigo` = %1 WHERE `Foto_Codigo` = %2 AND `Prop_Codigo` = %3;"_s
                              .arg(-m_property)
                              .arg(photo)
                              .arg(m_property),
                          changed) &&
               changed == 1;
    });
    if (!ok) {
        error = PhotoText::CouldNotDelete;
        return false;
    }
    // A pending rotation of the deleted photo is dropped together with its side file.
    if (m_rotated == photo) {
        if (QFileInfo::exists(SideFile(photo)))
            DeleteFileLogged(SideFile(photo));
        m_rotation = 0;
        m_rotated = 0;
    }
    // The index moves back one, so deleting index 0 keeps it at 0.
    m_index = qMax(0, m_index - 1);
    return true;
}

bool TPropertyPhotos::RotateCurrent(QString& error)
{
    error.clear();
    const QList<qint64> photos = Photos();
    if (m_property <= 0 || m_index < 0 || m_index >= photos.size()) {
        error = PhotoText::RotationError;
        return false;
    }
    const qint64 photo = photos.at(m_index);
    // Only photos this edit added can be rotated.
    if (!IsNew(photo)) {
        error = PhotoText::CannotRotate;
        return false;
    }
    // Rotating another photo first commits the pending one, so only one side file is pending at a
    // time.
    if (m_rotated != photo) {
        CommitRotation();
        m_rotation = 0;
    }
    // Each call adds 90°: 0 → 90 → 180 → 270 → 0, and the fourth turn removes the side file.
    const int angle = (m_rotation + 90) % 360;
    const bool ok = Guarded(u"$2087.3"_s, false, [&] {
        const QString side = SideFile(photo);
        if (angle == 0) {
            // A full turn is the photo as it is.
            return !QFileInfo::exists(side) || DeleteFileLogged(side);
        }
        // The turn is always made from the stored file at the full angle, never from the side
        // file, so the image is re-encoded only once per turn.
        QImage original(PhotoFileName(m_property, photo));
        if (original.isNull())
            return false;
        const QImage turned = original.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
        return SavePhotoJpeg(PlaceOnCanvas(turned), side);
    });
    if (!ok) {
        error = PhotoText::RotationError;
        return false;
    }
    m_rotation = angle;
    m_rotated = angle == 0 ? 0 : photo;
    return true;
}

bool TPropertyPhotos::CommitRotation()
{
    if (m_rotated == 0 || m_rotation == 0) {
        m_rotation = 0;
        m_rotated = 0;
        return true;
    }
    // The state is cleared before the file work, so a failed rename drops the pending rotation
    // instead of retrying it.
    const qint64 photo = m_rotated;
    m_rotation = 0;
    m_rotated = 0;
    return Guarded(u"$2087.3"_s, false, [&] {
        const QString side = SideFile(photo);
        if (!QFileInfo::exists(side))
            return true;
        // Written beside, renamed over: the photo never lacks its file, whatever happens.
        if (!ReplaceFile(side, PhotoFileName(m_property, photo))) {
            WriteLog(u"$2087.3"_s, u"Can't replace \""_s + PhotoFileName(m_property, photo) + u"\""_s);
            return false;
        }
        return true;
    });
}

// Returns SQL for the caller to run in the save's transaction and fills m_purgeFiles with the
// files of the rows this edit deleted. If the query fails, only the "AM" update is returned.
QString TPropertyPhotos::CommitStatements()
{
    m_purgeFiles.clear();
    if (m_property <= 0)
        return {};
    // The photos this edit added become the listing's own, to be sent with the next upload.
    QString statements = u"UPDATE `W_Fotos` SET `Sync_Tipo` = \"AM\" WHERE `Prop_Codigo` = %1 AND `Sync_Tipo` = "
                         u"\"E\";"_s.arg(m_property);
    std::unique_ptr<TResultSet> rows;
    if (!Rows(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(-m_property), u"$2084"_s, rows)
             .isEmpty())
        return statements;
    for (rows->First(); !rows->Eof(); rows->Next())
        m_purgeFiles << PhotoFileName(m_property, rows->AsInt64(u"Foto_Codigo"_s));
    // The DELETE comes first, so the UPDATE that follows only reaches rows below kLocalCodeFirst,
    // which are the service's photos.
    if (m_purgeFiles.isEmpty())
        return statements;
    // Photos the service never had simply go; the service's own are kept marked "B" so the
    // upload tells it which to delete.
    return statements +
           u"DELETE FROM `W_Fotos` WHERE `Prop_Codigo` = %1 AND `Foto_Codigo` >= %2;"
           u"UPDATE `W_Fotos` SET `Prop_Codigo` = %3, `Sync_Tipo` = \"B\" WHERE `Prop_Codigo` = %1;"_s.arg(-m_property)
               .arg(kLocalCodeFirst)
               .arg(m_property);
}

// Runs after the transaction has committed: deletes the purged files, applies the pending
// rotation, clears side files and ends the edit.
void TPropertyPhotos::AfterCommit()
{
    if (m_property <= 0)
        return;
    for (const QString& file : std::as_const(m_purgeFiles))
        if (QFile::exists(file) && !DeleteFileLogged(file))
            WriteLog(u"$2084"_s, u"Can't delete \""_s + file + u"\""_s);
    m_purgeFiles.clear();
    CommitRotation();
    DropSideFiles();
    m_property = 0;
}

bool TPropertyPhotos::Undo()
{
    if (m_property <= 0)
        return true;
    // Deleted rows come back first; added photos deleted during the edit then reappear in Photos()
    // and are removed with the rest.
    bool ok = Guarded(u"$2083"_s, false, [&] {
        return DB() &&
               DB()->ExecNoCount(u"UPDATE `W_Fotos` SET `Prop_Codigo` = %1 WHERE `Prop_Codigo` = %2;"_s.arg(m_property)
                                     .arg(-m_property));
    });
    ok = Guarded(u"$2085"_s, false,
                 [&] {
                     QStringList codes;
                     QStringList files;
                     for (qint64 photo : Photos())
                         if (IsNew(photo)) {
                             codes << QString::number(photo);
                             files << PhotoFileName(m_property, photo);
                         }
                     if (codes.isEmpty())
                         return true;
                     // Rows before files: a photo row without its file would stop every upload.
                     if (!DB() || !DB()->ExecNoCount(
                                      u"DELETE FROM `W_Fotos` WHERE `Prop_Codigo` = %1 AND `Foto_Codigo` IN (%2);"_s
                                          .arg(m_property)
                                          .arg(codes.join(u','))))
                         return false;
                     for (const QString& file : std::as_const(files))
                         if (QFile::exists(file) && !DeleteFileLogged(file))
                             WriteLog(u"$2085"_s, u"Can't delete \""_s + file + u"\""_s);
                     return true;
                 }) &&
         ok;
    // The side files are cleared and the edit ends whether or not both steps succeeded; the result
    // combines both steps.
    DropSideFiles();
    m_rotation = 0;
    m_rotated = 0;
    m_property = 0;
    return ok;
}

// False when the query fails or any file of a row not marked "B" is missing; true for a property
// with no photos.
bool AllPhotoFilesPresent(qint64 propertyCode)
{
    std::unique_ptr<TResultSet> photos;
    if (!Rows(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` = %1 AND IFNULL(`Sync_Tipo`, \"\") <> "
              u"\"B\";"_s.arg(propertyCode),
              u"$2081"_s, photos)
             .isEmpty())
        return false;
    for (photos->First(); !photos->Eof(); photos->Next())
        if (!QFileInfo::exists(PhotoFileName(propertyCode, photos->AsInt64(u"Foto_Codigo"_s))))
            return false;
    return true;
}

// Removes every row still marked "E" with a local code, together with its file and its property's
// side files, and returns the negated rows to their properties. True when there is nothing to do.
bool RecoverUnfinishedPhotoEdits()
{
    return Guarded(u"$2085"_s, false, [] {
        TDataBase* db = DB();
        if (!db)
            return false;
        // Added photos always have local codes: the key's range finds them without a scan.
        std::unique_ptr<TResultSet> added;
        if (!Rows(u"SELECT `Prop_Codigo`, `Foto_Codigo` FROM `W_Fotos` WHERE `Foto_Codigo` >= %1 AND `Sync_Tipo` = "
                  u"\"E\";"_s.arg(kLocalCodeFirst),
                  u"$2085"_s, added)
                 .isEmpty())
            return false;
        QStringList files;
        QSet<qint64> properties;
        for (added->First(); !added->Eof(); added->Next()) {
            // qAbs covers an added photo that was also deleted, whose row sits under the negated
            // code.
            const qint64 property = qAbs(added->AsInt64(u"Prop_Codigo"_s));
            files << PhotoFileName(property, added->AsInt64(u"Foto_Codigo"_s));
            properties.insert(property);
        }
        std::unique_ptr<TResultSet> deleted;
        if (!Rows(u"SELECT DISTINCT `Prop_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` < 0;"_s, u"$2085"_s, deleted)
                 .isEmpty())
            return false;
        if (files.isEmpty() && deleted->RecordCount() == 0)
            return true;
        // Rows before files: a photo row without its file would stop every upload.
        if (!db->ExecNoCount(
                u"DELETE FROM `W_Fotos` WHERE `Foto_Codigo` >= %1 AND `Sync_Tipo` = \"E\";"
                u"UPDATE `W_Fotos` SET `Prop_Codigo` = -`Prop_Codigo` WHERE `Prop_Codigo` < 0;"_s.arg(kLocalCodeFirst)))
            return false;
        for (const QString& file : std::as_const(files))
            if (QFile::exists(file))
                DeleteFileLogged(file);
        for (const qint64 property : std::as_const(properties)) {
            const QDir folder(QFileInfo(PhotoFileName(property, 1)).absolutePath());
            for (const QString& name : folder.entryList({u"w_%1_*_rot.jpg"_s.arg(property)}, QDir::Files))
                DeleteFileLogged(folder.filePath(name));
        }
        WriteLog(u"$2085"_s, u"Unfinished photo edit undone: %1 added photo(s) removed"_s.arg(files.size()));
        return true;
    });
}

// --- Video ---------------------------------------------------------------------------------

namespace PropertyVideo {

bool IsValidId(const QString& id)
{
    // One to 32 letters, digits, "_" or "-"; for example "abc_12-X" matches and "abc?x" does not.
    static const QRegularExpression form(u"^[A-Za-z0-9_-]{1,32}$"_s);
    return form.match(id).hasMatch();
}

QString Value(const QString& provider, const QString& id)
{
    const QString trimmed = id.trimmed();
    if (!IsValidId(trimmed))
        return {};
    // Any provider other than Vimeo (ignoring case) is stored as YouTube; an invalid id gives an
    // empty string. For example ("vimeo", " 123 ") gives the Vimeo constant followed by ",123".
    return (provider.compare(Vimeo, Qt::CaseInsensitive) == 0 ? Vimeo : YouTube) + u',' + trimmed;
}

void Split(const QString& value, QString& provider, QString& id)
{
    const QString word = value.section(u',', 0, 0).trimmed();
    // An unknown provider word gives an empty provider.
    provider = word.compare(YouTube, Qt::CaseInsensitive) == 0 ? YouTube
               : word.compare(Vimeo, Qt::CaseInsensitive) == 0 ? Vimeo
                                                               : QString();
    // The id is everything after the first comma, so "x,a,b" gives "a,b", and a value without a
    // comma gives an empty id.
    id = value.section(u',', 1).trimmed();
}

} // namespace PropertyVideo
