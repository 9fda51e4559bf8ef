#pragma once

#include "listings/OwnListingSession.h"
#include "listings/OwnProperty.h"

#include <QObject>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TPropertyCard;

// What the edit form borrows from outside the card: the location dialog and the photo
// store's commit. Tests plug in their own; the program uses the real ones, which is what
// an empty member means.
struct TCardEditServices {
    // Lets the user pick the location; false when nothing was chosen.
    std::function<bool(QWidget* parent, TPropertyLocation& location)> ChooseLocation;
    TPhotoCommit Photos;
};

// The form in which the agency creates, modifies and copies its own listings. It is laid
// over the card: the card's display fields become editable and the fields that take a
// choice get a combo in their place. The edit itself (begin, save, cancel, the leave gate)
// is the card's session; the form only shows it and collects what the user typed.
class TPropertyEditForm : public QObject {
    Q_OBJECT
public:
    static void SetServices(TCardEditServices services);
    static TPhotoCommit PhotoCommit();

    TPropertyEditForm(TPropertyCard& card, TOwnListingSession& session);

    // Lays the form over the card for the begun edit, filled with its input.
    void Open(const TOwnPropertyInput& input);
    // Back to the card's display.
    void Close();
    // The form's values as the listing to save.
    TOwnPropertyInput Collect() const;
    // The caption of a field a save refused, for its message.
    QString FieldCaption(const QString& field) const;
    // Moves to the field a save refused, on the page that holds it.
    void FocusField(const QString& field);

    QWidget* layoutPropFormHeader = nullptr;
    QLabel *lblPropFormTitle = nullptr, *lblPropFormNotes = nullptr, *lblPropFormTerms = nullptr;
    QComboBox *cboPropMoneda = nullptr, *cboPropEdif = nullptr, *cboPropSitu = nullptr, *cboPropEstado = nullptr,
              *cboPropPlazo = nullptr, *cboPropTipo = nullptr, *cboPropSellerName = nullptr,
              *cboPropCliNombre = nullptr, *cboPropCalleBarrio = nullptr;
    QLabel* lblPropTipo = nullptr;
    QLineEdit* edtPropUbicacion = nullptr;
    QPushButton* btnPropLocation = nullptr;
    QWidget* layoutPropUbicacion = nullptr;
    QLabel* lblPropCliDatos = nullptr;
    QWidget* rectPublicationOptions = nullptr;
    QCheckBox *chkPropPublicarKV = nullptr, *chkPropPublicarZP = nullptr;
    QComboBox* cboPropPublicarDireccion = nullptr;

private:
    void BuildHeader();
    void BuildChoices();
    void BuildLocation();
    void BuildOwner();
    void BuildPublication();
    void SetLayout(bool editing);
    void Fill(const TOwnPropertyInput& input);
    void BuildDetailEditors(const std::vector<TExtraDetail>& details);
    void TypeChanged();
    void ShowSellerContact();
    void ShowOwnerDetails();
    void ShowFieldStarts();
    bool ChooseLocation(TPropertyLocation& location);
    // Marks the edit changed when the user changes one of the fields under the widget.
    void WatchEdits(QWidget* under);
    int Mode() const { return m_session.Mode(); }

    TPropertyCard& m_card;
    TOwnListingSession& m_session;
    // What the form adds to its fields: the location chosen, the type the details are of.
    TOwnPropertyInput m_base;
    // The form fills its own fields: that is no change of the user's.
    bool m_filling = false;
};
