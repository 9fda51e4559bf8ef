#pragma once

#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include "listings/ListingQueries.h"
#include "listings/OwnListingSession.h"
#include "ui/widgets/ClickLabel.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TCardActionColumn;
class TPhotoArea;
class TPropertyEditForm;
class TPropertyMapView;
class TPublicationBadges;
class TResultSet;

// The watch page of a video stored as "provider,id"; empty for an unknown provider.
QString VideoWatchUrl(const QString& propVideo);

// The card of one property: its fields, extra details, photos, map and video, and the
// edit mode in which the agency creates, modifies and copies its own listings (the edit
// form laid over the fields, the action column beside them). The result list owns the
// position; the card asks it to move by its signals.
class TPropertyCard : public QWidget {
    Q_OBJECT
    // The form lays itself over the card's fields and fills them.
    friend class TPropertyEditForm;

public:
    explicit TPropertyCard(QWidget* parent = nullptr);
    ~TPropertyCard() override;

    // Reads the property and fills the card; false (with the message shown) when it fails.
    bool ShowProperty(qint64 code);
    // "Prop: position / count" and the navigation buttons that stay inside the list.
    void SetNavigation(int position, int count);

    qint64 PropertyCode() const { return m_code; }
    int PhotoIndex() const { return m_photoIndex; }
    int PhotoCount() const { return m_photoCount; }
    bool PhotoLoaded() const { return m_photoLoaded; }
    bool HasVideo() const { return !m_video.isEmpty(); }
    // The shown listing's one-line summary and its address with the locality, for sharing
    // and for the visit request.
    QString Summary() const { return m_summary; }
    QString VisitAddress() const { return m_visitAddress; }

    void ShowPhoto(int index);
    // "Marcar" or "Desmarcar", as the shown property is.
    void ShowMarkState();
    void DownloadPhotos();
    void BuildPhotoStrip();
    void OpenViewer(int index);

    // Navigation.
    QWidget* layoutPropNav = nullptr;
    QPushButton* btnPropNavFirst = nullptr;
    QPushButton* btnPropNavLeft = nullptr;
    QLabel* lblPropNav = nullptr;
    QPushButton* btnPropNavRight = nullptr;
    QPushButton* btnPropNavLast = nullptr;
    QPushButton* btnPropMark = nullptr;
    // A report of the shown listing, as a full card by default.
    QPushButton* btnPropReport = nullptr;
    QLabel* imgPropMark = nullptr;

    QTabWidget* tabsProp = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabMoreInfo = nullptr;
    QWidget* tabImages = nullptr;
    TPropertyMapView* tabMap = nullptr;
    QWidget* tabPrivateInfo = nullptr;

    // General data.
    QLineEdit *edtPropCodigo = nullptr, *edtPropCodigoInterno = nullptr, *edtPropEstado = nullptr;
    QLineEdit *edtPropEdif = nullptr, *edtPropSitu = nullptr, *edtPropPlazo = nullptr;
    QLineEdit *edtPropMoneda = nullptr, *edtPropPrecio = nullptr;
    QLabel *lblPropCalleBarrio = nullptr, *lblPropNum = nullptr, *lblPropDto = nullptr, *lblPropPlazo = nullptr;
    QWidget* layoutPropAddr = nullptr;
    QLineEdit *edtPropCalleBarrio = nullptr, *edtPropNum = nullptr, *edtPropPiso = nullptr, *edtPropDto = nullptr,
              *edtPropOtros = nullptr;
    QLabel *lblPropPiso = nullptr, *lblPropOtros = nullptr;
    QLineEdit *edtProptLoc = nullptr, *edtPropZon = nullptr, *edtPropPart = nullptr, *edtPropProv = nullptr,
              *edtPropPais = nullptr;
    QLabel *lblPropSupTno = nullptr, *lblPropSupCub = nullptr, *lblPropPlantas = nullptr, *lblPropBanos = nullptr,
           *lblPropDorm = nullptr, *lblPropAno = nullptr;
    QLineEdit *edtPropSupTno = nullptr, *edtPropSupCub = nullptr, *edtPropPlantas = nullptr, *edtPropBanos = nullptr,
              *edtPropDorm = nullptr, *edtPropAno = nullptr;
    QLineEdit *edtPropIngreso = nullptr, *edtPropModificado = nullptr;
    QLineEdit *edtPropInmoNombre = nullptr, *edtPropInmoTel = nullptr, *edtPropInmoEmail = nullptr;
    QLineEdit *edtPropSellerName = nullptr, *edtPropSellerTel = nullptr, *edtPropSellerEmail = nullptr;
    QCheckBox *chkPropDepend = nullptr, *chkPropCochera = nullptr, *chkPropTel = nullptr, *chkPropAEstrenar = nullptr;
    QPlainTextEdit* mmoPropDesc = nullptr;

    // Main photo.
    TClickLabel* imgPropPhoto = nullptr;
    // The edit form's photos (add, delete, rotate, drop files), where the photo stands.
    TPhotoArea* rectPropEditPhotos = nullptr;
    QPushButton* btnPropImgPrior = nullptr;
    QPushButton* btnPropImgNext = nullptr;
    QLabel* lblPropImgIndex = nullptr;
    QLabel* lblPropPhotoDownload = nullptr;
    QPushButton* btnPropPlayVideo = nullptr;

    // Photo strip.
    QWidget* rectPropPhotoStrip = nullptr;

    QPlainTextEdit* mmoPropInfoPrivada = nullptr;

    // --- Edit mode.
    // 0 display, 1 new, 2 modify, 3 copy: as the edit session is.
    int EditMode() const { return m_session->Mode(); }
    // The edit of the shown listing; its one record of being open.
    TOwnListingSession& Session() const { return *m_session; }
    TPropertyEditForm* Form() const { return m_form; }
    TCardActionColumn* Actions() const { return m_actions; }
    TPublicationBadges* Publication() const { return m_publication; }
    bool StartEdit(int mode);
    bool SaveEdit();
    void CancelEdit();
    // Whether the card may make way for something else: true without an edit, or once the
    // user saved or discarded it when asked with question; false when the user stays.
    bool CanLeave(const QString& question);
    // The action column and the publication badges for the shown property, the card's mode
    // and the user's role.
    void UpdateActions();

Q_SIGNALS:
    // Edit mode began (true) or ended (false).
    void EditModeChanged(bool editing);
    // A property was saved, suspended, withdrawn or deleted; code 0 when it is gone.
    void PropertiesChanged(qint64 code);
    void NavigateFirst();
    void NavigatePrevious();
    void NavigateNext();
    void NavigateLast();
    // The card's toggle marked or unmarked its property.
    void MarksChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ClearFields();
    void FillFields(const TResultSet& row);
    void ApplyBuildingType(const TResultSet& row);
    void ApplyBuildingType(int type, bool gated, int operation);
    // The session ended the edit (saved, cancelled or discarded at the gate).
    void EditEnded();
    // A suspension or withdrawal from the action column; code 0 when the listing is gone.
    void ListingChangedHere(qint64 code);
    bool LoadExtraDetails();
    void PlaceRestField();
    void OpenVideo();
    void TabChanged(int index);

    qint64 m_code = 0;
    TOwnListingSession* m_session;
    TPropertyEditForm* m_form = nullptr;
    TCardActionColumn* m_actions = nullptr;
    TPublicationBadges* m_publication = nullptr;
    QString m_summary;
    QString m_visitAddress;
    bool m_filling = false;
    QString m_video;
    QStringList m_photos;
    int m_photoIndex = 0;
    int m_photoCount = 0;
    bool m_photoLoaded = false;
    bool m_stripBuilt = false;
};
