#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TSyncRunController;
class TWidgetTransferSinks;

// The synchronisation section of the main window: what the run controller says, shown. Its
// top panel holds the run's messages, the validation key's form or the progress; below are
// the data, program and connection facts and the run's log.
class TSyncSection : public QWidget {
    Q_OBJECT
public:
    TSyncSection(TSyncRunController* runs, QWidget* parent);
    ~TSyncSection() override;

    // A message in the top panel, with the alert or the done picture (icon) and "Reintentar"
    // (close); the service's maintenance notice says when to try again.
    void ShowSyncMessage(const QString& text, bool icon, bool close, bool alert);
    // The data facts read afresh (version, listings, last run).
    void RefreshSyncDataInfo();

    QWidget* rectSyncTop = nullptr;
    QWidget* layoutSyncMsg = nullptr;
    QLabel* lblSyncMessage = nullptr;
    QLabel* imgSyncMessageAlert = nullptr;
    QLabel* imgSyncMessageOk = nullptr;
    QPushButton* btnSyncMsgClose = nullptr;
    QWidget* layoutSyncFW = nullptr;
    QLineEdit* edtSyncFwKey = nullptr;
    QLineEdit* edtSyncFwCode = nullptr;
    QLabel* imgSyncFWCaptcha = nullptr;
    QPushButton* btnSyncFWLogin = nullptr;
    QWidget* layoutSyncUpd = nullptr;
    QProgressBar* pbarSync = nullptr;
    QPushButton* btnSyncCancel = nullptr;
    QLabel* lblSyncStatus = nullptr;
    QWidget* rectSyncBottom = nullptr;
    QLabel* lblSyncDBVer = nullptr;
    QLabel* lblSyncPropCount = nullptr;
    QLabel* lblSyncLastSync = nullptr;
    QLabel* lblSyncAppVer = nullptr;
    QLabel* lblSyncOSVer = nullptr;
    QLabel* lblSyncInternetStatus = nullptr;
    QLabel* lblSyncKorvelStatus = nullptr;
    QLabel* lblSyncPublicIP = nullptr;
    QPlainTextEdit* mmoSyncLog = nullptr;

Q_SIGNALS:
    // "Reintentar": the section is shown again, which runs again.
    void RetryAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillSyncInfo();
    void NewCaptcha();
    void Validate();

    // The main window deletes the controller before this section, which it holds deeper.
    QPointer<TSyncRunController> m_runs;
    std::unique_ptr<TWidgetTransferSinks> m_sinks;
};

namespace SyncSectionText {
extern const QString MaintenanceHint;
} // namespace SyncSectionText
