#pragma once

#include "search/ResultLists.h"
#include "ui/widgets/Section.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TFilterPanel;
class TPropertyCard;
class TPropertyList;

// The property section: the filter, the quick search by code, the result lists with their
// marks and selections, and the card of one property, which is also the form of the
// agency's own listings. Every way that replaces the card asks the card's edit first.
class TPropertySection : public TSection {
    Q_OBJECT
public:
    // The property view's keys: first, previous, next and last property.
    enum TStep { StepFirst, StepPrevious, StepNext, StepLast };

    explicit TPropertySection(QWidget* content, QObject* parent = nullptr);

    QWidget* Widget() const override { return layoutProps; }
    void Initialise() override;
    // Shown from its first-level button: the card makes way for the agency's own listings.
    void Shown() override;
    bool CanLeave(bool closing) override;
    bool PendingEdit() const override;
    bool HandleKey(QKeyEvent* event) override;

    void ShowOwnerProperties(int owner);
    void ShowSellerProperties(int seller);
    void ShowClientSelections(int client, const QString& name);
    void OpenClientSearch(int client, const QString& name);
    // The data changed under the lists (a store, a synchronisation): counters of the
    // section's buttons, the stored searches, and the list shown read again.
    void DataChanged(int kinds);
    // Frees the lists' result set (before the database is closed or maintained).
    void FreeResults();
    // Page Up / Page Down / Home / End while the section shows a list or a card.
    void Step(int step);

    int ResultMode = TRMNone;
    int PreviousResultMode = TRMNone;

    QWidget* layoutProps = nullptr;
    QLineEdit* edtPropSearch = nullptr;
    TPropertyList* PropertyList = nullptr;
    TPropertyCard* PropertyCard = nullptr;
    TFilterPanel* FilterPanel = nullptr;
    QPushButton* btnPropCardBack = nullptr;
    QPushButton* btnSLPropMarks = nullptr;
    QLabel* lblBtnPropMarks2 = nullptr;
    QPushButton* btnSLPropSelections = nullptr;
    QLabel* lblBtnPropSelections2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls(QWidget* content);
    void ConnectCard();
    void ConnectList();
    // The card of a list row (mode 3), and back to the list it came from. Both pass the
    // card's edit first: false when the user stays in it.
    bool OpenCard(int record);
    bool CloseCard();
    void ShowCard();
    void RefreshMarksCounter(int count);
    // "Marcadas" (current, available) and the captions of "Selecciones".
    void RefreshListButtons();
    void SelectionsButton();
    // The marks question of a new search: keep the marks for it, or clear them.
    void AskAboutMarks();
    void SetFilterTabOrder();
    // The own list read again after a change to a listing; the card stands on code in it.
    void OwnListingChanged(qint64 code);
    void ShowSearchStatement(const QString& where);
    // The number of selections "Selecciones" shows, read when the selections store reports
    // a change (at once: the caption follows the click that changed it) and after a login or
    // a synchronisation.
    void RefreshSelectionCount();

    int m_selectionCount = -1;
};

// Texts of the section's own messages.
namespace PropertySectionText {
extern const QString NoSelections;
extern const QString KeepMarksForSearch;
} // namespace PropertySectionText
