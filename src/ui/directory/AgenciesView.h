#pragma once

#include "directory/Directory.h"

#include <QList>
#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

// The agencies section of the main window: the members' list and the chosen one's details.
class TAgenciesView : public QObject {
    Q_OBJECT
public:
    // window is the parent of its dialogs; section the widget it fills.
    TAgenciesView(QWidget* window, QWidget* section);
    // After the login: the list read afresh, without a search.
    void Initialise();
    void Shown();

    QComboBox* cboBrokersSearch = nullptr;
    QLineEdit* edtBrokersSearch = nullptr;
    QLabel* lblBrokersTitle = nullptr;
    QTreeWidget* lstboxBrokers = nullptr;
    QLineEdit *edtInmoCod = nullptr, *edtInmoName = nullptr, *edtInmoMartillero = nullptr, *edtInmoMatricula = nullptr,
              *edtInmoDom = nullptr, *edtInmoTel = nullptr, *edtInmoMail = nullptr, *edtInmoWeb = nullptr;
    QPushButton *btnBrokersWeb = nullptr, *btnBrokersEMail = nullptr, *btnBrokersSLEMail = nullptr,
                *btnBrokersSLExport = nullptr, *btnBrokersSLReport = nullptr;

Q_SIGNALS:
    // The placeholder of an empty list (1), or none (-1).
    void EmptyList(int kind);

private:
    void BuildBrokers(QWidget* section);
    void RefreshBrokers();
    void BrokerChosen();

    QWidget* m_window;
    QWidget* m_section;
    QList<TBrokerData> m_brokers;
    Directory::TSort m_sort{QStringLiteral("Inmo_Nombre"), false};
};
