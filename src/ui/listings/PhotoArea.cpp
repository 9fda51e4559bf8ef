/*
 * Builds the photo widget of the edit form: a fixed-size label with the current photo scaled to
 * fit, a position caption between previous and next buttons, and add, delete and rotate buttons.
 * Every action goes to the TPropertyPhotos that m_store points to, which is the area's own store
 * until Attach swaps in another. Each action then calls Refresh, which rebuilds the picture, the
 * caption and the button states from that store and emits PhotosChanged. Files from the open
 * dialog and files dropped on the area both pass through AddFiles.
 */
#include "ui/listings/PhotoArea.h"

#include "ui/widgets/FileDialogs.h"

#include "core/UserMessages.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The photo label's starting size, used until SetPhotoSize gives the host's size. Refresh scales
// each photo to the label's current size and keeps its aspect ratio.
constexpr int kShownWidth = 400;
constexpr int kShownHeight = 300;

// Dropped files are matched against these lower-case suffixes after DroppedImages lowers the
// file's own suffix, so "CASA.JPG" is accepted. The list holds the same types as the add dialog's
// first filter.
const QStringList kImageSuffixes = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"bmp"_s, u"gif"_s};

// Turning off auto-default keeps the area's buttons from being pressed by Enter when the area sits
// inside a dialog.
QPushButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// m_own is declared before m_store, so it is built first and m_own.get() is already valid when
// m_store is set.
TPhotoArea::TPhotoArea(QWidget* parent)
    : QWidget(parent), m_own(std::make_unique<TPropertyPhotos>()), m_store(m_own.get())
{
    setObjectName(u"rectPropEditPhotos"_s);
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    imgPropEditPhoto = new QLabel(this);
    imgPropEditPhoto->setObjectName(u"imgPropEditPhoto"_s);
    imgPropEditPhoto->setFixedSize(kShownWidth, kShownHeight);
    imgPropEditPhoto->setAlignment(Qt::AlignCenter);
    imgPropEditPhoto->setWordWrap(true);
    imgPropEditPhoto->setFrameShape(QFrame::StyledPanel);
    column->addWidget(imgPropEditPhoto, 0, Qt::AlignHCenter);

    auto* navigation = new QHBoxLayout;
    btnPropPhotoPrev = Button(u"btnPropPhotoPrev"_s, u"<"_s, this);
    btnPropPhotoPrev->setToolTip(u"Foto anterior"_s);
    lblPropPhotoPosition = new QLabel(this);
    lblPropPhotoPosition->setObjectName(u"lblPropPhotoPosition"_s);
    lblPropPhotoPosition->setAlignment(Qt::AlignCenter);
    // The minimum width fits the caption "Foto 15 de 15" plus 8 pixels, so a shorter caption such
    // as "Foto 1 de 3" does not narrow the label.
    lblPropPhotoPosition->setMinimumWidth(lblPropPhotoPosition->fontMetrics().horizontalAdvance(u"Foto 15 de 15"_s) +
                                          8);
    btnPropPhotoNext = Button(u"btnPropPhotoNext"_s, u">"_s, this);
    btnPropPhotoNext->setToolTip(u"Foto siguiente"_s);
    navigation->addStretch(1);
    navigation->addWidget(btnPropPhotoPrev);
    navigation->addWidget(lblPropPhotoPosition);
    navigation->addWidget(btnPropPhotoNext);
    navigation->addStretch(1);
    column->addLayout(navigation);

    auto* actions = new QHBoxLayout;
    btnPropAddPhoto = Button(u"btnPropAddPhoto"_s, u"Agregar fotos"_s, this);
    btnPropDelPhoto = Button(u"btnPropDelPhoto"_s, u"Eliminar foto"_s, this);
    btnPropRotPhoto = Button(u"btnPropRotPhoto"_s, u"Rotar foto"_s, this);
    btnPropRotPhoto->setToolTip(u"Gira 90° las fotografías agregadas durante esta edición"_s);
    actions->addStretch(1);
    actions->addWidget(btnPropAddPhoto);
    actions->addWidget(btnPropDelPhoto);
    actions->addWidget(btnPropRotPhoto);
    actions->addStretch(1);
    column->addLayout(actions);

    // Refresh disables these buttons at the first and last photo, so the ±1 index is only sent
    // while a neighbouring photo exists.
    connect(btnPropPhotoPrev, &QPushButton::clicked, this, [this] { ShowIndex(m_store->CurrentIndex() - 1); });
    connect(btnPropPhotoNext, &QPushButton::clicked, this, [this] { ShowIndex(m_store->CurrentIndex() + 1); });
    connect(btnPropAddPhoto, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(btnPropDelPhoto, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(btnPropRotPhoto, &QPushButton::clicked, this, [this] { RotateClicked(); });
    // Draws the initial state from the new store before any Begin.
    Refresh();
}

bool TPhotoArea::Begin(qint64 propertyCode, int mode)
{
    const bool ok = m_store->Begin(propertyCode, mode);
    Refresh();
    return ok;
}

bool TPhotoArea::CopyFrom(qint64 sourceCode)
{
    const bool ok = m_store->CopyFrom(sourceCode);
    Refresh();
    return ok;
}

void TPhotoArea::AfterCommit()
{
    m_store->AfterCommit();
    Refresh();
}

void TPhotoArea::Undo()
{
    m_store->Undo();
    Refresh();
}

void TPhotoArea::SetPhotoSize(const QSize& size)
{
    imgPropEditPhoto->setFixedSize(size);
    Refresh();
}

// m_store is pointed at the new store before the own one is released, so it never refers to a
// destroyed object. Photos held in the area's own store are discarded.
void TPhotoArea::Attach(TPropertyPhotos& store)
{
    m_store = &store;
    m_own.reset();
    Refresh();
}

void TPhotoArea::ShowIndex(int index)
{
    m_store->SetCurrentIndex(index);
    Refresh();
}

// An inactive store or an empty list leaves everything unchanged, with no signal and no message.
void TPhotoArea::AddFiles(const QStringList& files)
{
    if (!m_store->Active() || files.isEmpty())
        return;
    const int before = m_store->Count();
    const QStringList messages = m_store->Add(files);
    Refresh();
    // EditedByUser is emitted only when the count changed. If every file is refused, the store's
    // messages are still shown, separated by blank lines.
    if (m_store->Count() != before)
        Q_EMIT EditedByUser();
    if (!messages.isEmpty())
        ShowError(messages.join(u"\n\n"_s));
}

void TPhotoArea::AddClicked()
{
    // At the limit the user gets a notice, and the file dialog never opens.
    if (m_store->Count() >= TPropertyPhotos::kMaxPhotos) {
        ShowInformation(PhotoText::PhotoLimit);
        return;
    }
    m_store->CommitRotation();
    TFileQuestion question;
    question.Title = u"Agregar fotografías"_s;
    question.Filters = {u"Imágenes (*.jpg *.jpeg *.png *.bmp *.gif)"_s,
                        u"Imagen JPG (*.jpg)"_s,
                        u"Imagen JPEG (*.jpeg)"_s,
                        u"Imagen PNG (*.png)"_s,
                        u"Imagen BMP (*.bmp)"_s,
                        u"Imagen GIF (*.gif)"_s};
    AddFiles(AskOpenFiles(this, question));
}

void TPhotoArea::DeleteClicked()
{
    QString error;
    if (!m_store->DeleteCurrent(error))
        ShowError(error);
    else
        Q_EMIT EditedByUser();
    Refresh();
}

void TPhotoArea::RotateClicked()
{
    QString error;
    if (!m_store->RotateCurrent(error))
        ShowInformation(error);
    else
        Q_EMIT EditedByUser();
    Refresh();
}

void TPhotoArea::Refresh()
{
    // An inactive store counts as zero photos. Example: count 3 and index 2 give "Foto 3 de 3",
    // with previous enabled and next disabled.
    const int count = m_store->Active() ? m_store->Count() : 0;
    const int index = m_store->CurrentIndex();
    const bool any = count > 0;
    if (any) {
        const QPixmap picture(m_store->CurrentFile());
        // If the file cannot be loaded, the label shows a text instead of a picture.
        if (picture.isNull())
            imgPropEditPhoto->setText(u"No se pudo mostrar la fotografía."_s);
        else
            imgPropEditPhoto->setPixmap(
                picture.scaled(imgPropEditPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        lblPropPhotoPosition->setText(u"Foto %1 de %2"_s.arg(index + 1).arg(count));
    } else {
        imgPropEditPhoto->setPixmap(QPixmap());
        imgPropEditPhoto->setText(u"La propiedad no tiene fotografías. Haga click en \"Agregar fotos\" o arrastre "
                                  u"aquí archivos de imagen."_s);
        lblPropPhotoPosition->setText(QString());
    }
    btnPropPhotoPrev->setEnabled(any && index > 0);
    btnPropPhotoNext->setEnabled(any && index < count - 1);
    btnPropAddPhoto->setEnabled(m_store->Active());
    btnPropDelPhoto->setEnabled(any);
    btnPropRotPhoto->setEnabled(any);
    // The signal fires on every refresh, even when nothing changed, and carries 0 while the store
    // is inactive.
    Q_EMIT PhotosChanged(count);
}

// Only URLs that map to a local path with an image suffix are kept. Other URLs give an empty path
// and are skipped.
QStringList TPhotoArea::DroppedImages(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && kImageSuffixes.contains(QFileInfo(path).suffix().toLower()))
            files << path;
    }
    return files;
}

// Accepting the drag both on enter and on move keeps the cursor showing that a drop is allowed.
// With an inactive store or no image file, the drag is refused.
void TPhotoArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_store->Active() && !DroppedImages(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPhotoArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_store->Active() && !DroppedImages(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// This does not check Active. AddFiles checks it, so a drop on an inactive area is accepted and
// then ignored.
void TPhotoArea::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedImages(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    AddFiles(files);
}
