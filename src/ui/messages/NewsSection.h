#pragma once

#include "messages/Messages.h"

#include <QWidget>

#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The messages section ("Avisos"): the service's messages with their search, the shown
// message, and the agency's account statement beside them, asked for on every opening.
class TNewsSection : public QWidget {
    Q_OBJECT
public:
    explicit TNewsSection(QWidget* parent = nullptr);

    // The section opens: the list from the local data, then the statement from the service.
    void Open();
    // Fills the list; selectFirst moves to the newest message, otherwise the index stays.
    void LoadMessages(bool selectFirst, const QString& search);
    void ShowMessage();
    void LoadStatement();
    // What the print button does.
    void PrintMessage();
    void ContactService();
    void ReportPayment();

    QLineEdit* edtNewsSearch = nullptr;
    QListWidget* lstboxNewsList = nullptr;
    QLabel *lblNewsHeaderFrom = nullptr, *lblNewsHeaderTo = nullptr, *lblNewsHeaderSubject = nullptr;
    QLabel *lblNewsDate = nullptr, *lblNewsTime = nullptr;
    QPlainTextEdit* mmoNewsMessageCuerpo = nullptr;
    QPushButton *btnNewsSLReport = nullptr, *btnNewsSLContact = nullptr;
    QFrame* rectNewsBilling = nullptr;
    QLabel* lblBillingTitle = nullptr;
    QLabel *lblBillingLastDate = nullptr, *lblBillingLastValue = nullptr, *lblBillingLastMonth = nullptr;
    QLabel *lblBillingBalance = nullptr, *lblBillingNote1 = nullptr, *lblBillingNote4 = nullptr,
           *lblBillingUpdate = nullptr;
    QFrame* lineBilling = nullptr;
    QPushButton* btnReportPayment = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ClearView();
    void PaintSelection();
    void SearchChanged(const QString& text);
    void ShowStatementPanel(const struct TStatementView& view);

    std::vector<TMessageRow> m_rows;
    int m_listWidth = 0;
    bool m_statementWaiting = false;
};

namespace NewsText {
extern const QString LoadFailed, ChooseToPrint, NoServiceAddress, MailNotOpened, StatementAsking;
}
